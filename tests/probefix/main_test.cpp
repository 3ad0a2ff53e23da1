// BOOST_TEST_MODULE must precede the Boost.Test include, which generates the module's start-up
// code.
#define BOOST_TEST_MODULE probefix
#include <boost/test/unit_test.hpp>
