#define BOOST_TEST_MODULE controls
#include <boost/test/unit_test.hpp>

#include "platform/forms/font_mapping.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>

namespace {
// Widgets need one application for the whole run; the style and one font family
// are pinned so that palettes and text metrics are the same on every machine.
struct Application_Fixture {
    Application_Fixture() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        pin_font_family(QStringLiteral("DejaVu Sans"));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }
    int argc = 1;
    char name[16] = "test_controls";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};
} // namespace

BOOST_TEST_GLOBAL_FIXTURE(Application_Fixture);
