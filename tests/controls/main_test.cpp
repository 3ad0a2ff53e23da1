#define BOOST_TEST_MODULE controls
#include <boost/test/unit_test.hpp>

#include <QtWidgets/QApplication>

namespace {
// Widgets need one application object for the whole run.
struct Application_Fixture {
    int argc = 1;
    char name[16] = "test_controls";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};
}  // namespace

BOOST_TEST_GLOBAL_FIXTURE(Application_Fixture);
