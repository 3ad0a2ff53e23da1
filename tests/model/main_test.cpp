// Boost.Test reads this macro while including the header, so order matters.
#define BOOST_TEST_MODULE model
#include <boost/test/unit_test.hpp>
