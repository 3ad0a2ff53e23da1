// Makes Boost.Test supply the module's entry code; the macro must precede the include.
#define BOOST_TEST_MODULE step
#include <boost/test/unit_test.hpp>
