// close_application from a plug-in whose on_plugin_load load_ifc's a file while the main
// window is still being built, in the program as it runs: the window must close and no box
// may stay behind it waiting for an OK nobody presses, or the program never ends.
#include "program_start.h"

#include "app/program_main.h"
#include "plugins/Ifc_plugin.h"

#include "../app/x_server_support.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <dlfcn.h>

#include <cstdlib>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

struct Load_Row {
    const char* path;
    int load_answer;
};

std::ostream& operator<<(std::ostream& out, const Load_Row& row) {
    return out << row.path;
}

// A model that opens, and a path that does not (its box waits for OK).
const Load_Row load_rows[] = {
    {TESSALINE_SOURCE_DIR "/samples/small_building.ifc", 1},
    {TESSALINE_SOURCE_DIR "/samples/no such model.ifc", 0},
};

int module_value(plugin::PluginContainer& c, const char* name) {
    for (plugin::Plugin* p : c.loaded())
        if (const void* found = dlsym(p->module, name)) return *static_cast<const int*>(found);
    BOOST_TEST_REQUIRE(false, name << " is in the plug-in");
    return -2;
}

// A box still up this long after the start is one nobody will answer, and a window still up
// this long one that will not close: both are closed here so that the test ends, and told.
constexpr int box_left_after_ms = 20000;
constexpr int window_left_after_ms = 40000;

} // namespace

BOOST_AUTO_TEST_SUITE(close_application_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_DATA_TEST_CASE(close_application_after_a_load_in_on_plugin_load_ends_the_program,
                     bdata::make(load_rows), row) {
    Program_Start start;
    install(start.program_plugins, "load_then_close_plugin", "load_then_close_plugin.so");
    ::setenv("TEST_PLUGIN_LOAD_PATH", row.path, 1);
    Scoped_Arguments arguments({"-ignore_GPU", "-lang", "English"});
    bool box_left = false, window_left = false;
    QTimer box_watch, window_watch;
    box_watch.setSingleShot(true);
    window_watch.setSingleShot(true);
    QObject::connect(&box_watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            box_left = true;
            box->reject();
        }
    });
    QObject::connect(&window_watch, &QTimer::timeout, [&] {
        window_left = true;
        if (frm_ifc_view != nullptr) frm_ifc_view->close();
    });
    box_watch.start(box_left_after_ms);
    window_watch.start(window_left_after_ms);
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    // The plug-in loads inside the window's construction; the box of a file that does not
    // open waits in there.
    BOOST_TEST_REQUIRE(run.start_up());
    plugin::PluginContainer& container = start.container();
    BOOST_TEST_REQUIRE(container.loaded().size() == 1u);
    const int answer = module_value(container, "test_load_answer");
    // The program's own loop, which ends when its last window has gone.
    run.run();
    BOOST_TEST(!box_left);
    BOOST_TEST(!window_left);
    BOOST_TEST(answer == row.load_answer);
    BOOST_TEST(module_value(container, "test_closes") == 1);
    BOOST_TEST(run.shut_down() == exit_code_ok);
    ::unsetenv("TEST_PLUGIN_LOAD_PATH");
}

BOOST_AUTO_TEST_SUITE_END()
