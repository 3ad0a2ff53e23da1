// Boost.Test needs this name defined before its header is included.
#define BOOST_TEST_MODULE trees
#include <boost/test/unit_test.hpp>
