// Makes Boost.Test supply the test program's entry point; the define must precede the include.
#define BOOST_TEST_MODULE project
#include <boost/test/unit_test.hpp>
