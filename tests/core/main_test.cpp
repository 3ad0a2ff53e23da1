// Defined before the include, so that Boost.Test generates the test module's start-up code here.
#define BOOST_TEST_MODULE core
#include <boost/test/unit_test.hpp>
