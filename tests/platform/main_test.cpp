// Names the Boost.Test module; the define must precede the include.
#define BOOST_TEST_MODULE platform
#include <boost/test/unit_test.hpp>
