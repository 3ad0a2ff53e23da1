// The macro must precede the include, which reads it to set up the module.
#define BOOST_TEST_MODULE crash64
#include <boost/test/unit_test.hpp>
