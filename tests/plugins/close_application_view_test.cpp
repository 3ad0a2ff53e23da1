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
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string_view>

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

// What the plug-in told at its unload: its load's answer and the times it closed the program.
// The program may unload it as soon as its window has closed, inside the start.
struct Told {
    int load_answer = -2;
    int closes = -1;
};
Told told_at_unload() {
    Told told;
    const char* text = std::getenv("TEST_PLUGIN_LOAD_THEN_CLOSE");
    BOOST_TEST_REQUIRE(text != nullptr, "the plug-in was unloaded");
    BOOST_TEST_REQUIRE(std::sscanf(text, "%d %d", &told.load_answer, &told.closes) == 2, text);
    return told;
}

// Mesa's driver is unloaded with the program's display connection, before the leak check at the
// process's exit, which can then no longer name it in its suppressions: what the driver keeps for
// the life of the process showed as a leak of an unknown module. A reference of the test's own
// keeps every driver loaded to the end.
void keep_gl_drivers_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.ends_with("_dri.so")) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            return 0;
        },
        nullptr);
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
    ::unsetenv("TEST_PLUGIN_LOAD_THEN_CLOSE");
    BOOST_TEST_REQUIRE(run.start_up());
    keep_gl_drivers_loaded();
    // The program's own loop, which ends when its last window has gone.
    run.run();
    keep_gl_drivers_loaded();
    BOOST_TEST(!box_left);
    BOOST_TEST(!window_left);
    BOOST_TEST(run.shut_down() == exit_code_ok);
    const Told told = told_at_unload();
    BOOST_TEST(told.load_answer == row.load_answer);
    BOOST_TEST(told.closes == 1);
    ::unsetenv("TEST_PLUGIN_LOAD_PATH");
    ::unsetenv("TEST_PLUGIN_LOAD_THEN_CLOSE");
}

BOOST_AUTO_TEST_SUITE_END()
