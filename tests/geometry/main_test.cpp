// Must precede the include, and in one source only: Boost.Test then generates the module's entry
// point here.
#define BOOST_TEST_MODULE geometry
#include <boost/test/unit_test.hpp>
