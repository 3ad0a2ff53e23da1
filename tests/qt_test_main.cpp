// The test main of the Qt widget test programs. The build names the module through
// TESSALINE_TEST_MODULE, one per program.
#ifndef TESSALINE_TEST_MODULE
#error "TESSALINE_TEST_MODULE names the test program's module"
#endif
#define BOOST_TEST_MODULE TESSALINE_TEST_MODULE
#include <boost/test/unit_test.hpp>

#include "platform/forms/font_mapping.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>

#define TESSALINE_STRINGIFY_(x) #x
#define TESSALINE_STRINGIFY(x) TESSALINE_STRINGIFY_(x)

namespace {
// Widgets need one application for the whole run; the style and one font family
// are pinned so that palettes, sizes and text metrics are the same on every machine.
struct Application_Fixture {
    Application_Fixture() {
        // Qt's own state (the file dialogs' history) goes into a folder of this run, removed at its
        // end: Qt keeps the settings folder it first saw, which could be a test's folder that is
        // gone (and made again) by the time a dialog closes.
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, qt_settings.path());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        pin_font_family(QStringLiteral("DejaVu Sans"));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }
    // Qt's offscreen platform draws through GLX when the environment names an X display, and
    // crashed there flushing a window (a run of the tests from a desktop session): off the X
    // server the tests draw into plain images, as they do where no display is named.
    bool plain_offscreen = [] {
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen") qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
        return true;
    }();
    int argc = 1;
    char name[32] = "test_" TESSALINE_STRINGIFY(TESSALINE_TEST_MODULE);
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir qt_settings;
};
} // namespace

BOOST_TEST_GLOBAL_FIXTURE(Application_Fixture);
