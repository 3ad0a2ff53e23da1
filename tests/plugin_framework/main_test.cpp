#define BOOST_TEST_MODULE plugin_framework
#include <boost/test/unit_test.hpp>
