// A plug-in that calls back into the window from its own callbacks while a model goes: it opens
// another model, or closes the program, from on_model_clear and from can_clear_model. The window
// ends with one whole model (or closes once the open is over), never with a model half gone.
#include "plugin_window.h"

#include "plugins/plugin_api.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QString>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

namespace bdata = boost::unit_test::data;

namespace {

plugin::PluginHolder* calling_handle = nullptr;
int callback_calls = 0;
std::uint8_t inner_answer = 2;
const char16_t* const other_model = u"" TESSALINE_SOURCE_DIR "/samples/small_building.ifc";

void clear_then_load() {
    if (++callback_calls == 1) inner_answer = load_ifc(calling_handle, other_model);
}
void clear_then_close() {
    if (++callback_calls == 1) close_application(calling_handle);
}
std::uint8_t ask_then_load() {
    if (++callback_calls == 1) inner_answer = load_ifc(calling_handle, other_model);
    return 1;
}
std::uint8_t ask_then_close() {
    if (++callback_calls == 1) close_application(calling_handle);
    return 1;
}

enum class Hook { model_clear, can_clear };
struct Callback_Row {
    const char* what;
    Hook hook;
    plugin::Plain_Fn on_clear;
    plugin::Can_Clear_Model_Fn on_ask;
    bool closes;
};
std::ostream& operator<<(std::ostream& os, const Callback_Row& row) {
    return os << row.what;
}
const Callback_Row callback_rows[] = {
    {"load_ifc in on_model_clear", Hook::model_clear, &clear_then_load, nullptr, false},
    {"close_application in on_model_clear", Hook::model_clear, &clear_then_close, nullptr, true},
    {"load_ifc in can_clear_model", Hook::can_clear, nullptr, &ask_then_load, false},
    {"close_application in can_clear_model", Hook::can_clear, nullptr, &ask_then_close, true},
};

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_callbacks_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_DATA_TEST_CASE(a_call_back_into_the_window_while_its_model_goes_leaves_one_whole_model,
                     bdata::make(callback_rows), row) {
    Plugin_Window w;
    w.open(TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    calling_handle = w.handle();
    callback_calls = 0;
    inner_answer = 2;
    if (row.hook == Hook::model_clear)
        on_model_clear(calling_handle, row.on_clear);
    else
        can_clear_model(calling_handle, row.on_ask);
    const std::string next = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_2.ifc";
    const bool opened = w.window->open_file(std::wstring(next.begin(), next.end()));
    BOOST_TEST_MESSAGE(row.what << ": opened " << opened << ", inner answer " << int(inner_answer));
    BOOST_TEST(callback_calls >= 1);
    // Whatever the plug-in asked waits for the open: the events run it now.
    for (int i = 0; i < 20; ++i)
        w.frame();
    on_model_clear(calling_handle, nullptr);
    can_clear_model(calling_handle, nullptr);
    if (row.closes) {
        BOOST_TEST(QTest::qWaitFor([&] { return !w.window->isVisible(); }, 5000));
        return;
    }
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(w.window->renderer().tree() == w.window->model());
    BOOST_TEST(!w.window->renderer().drawable_products().empty());
    // The plug-in reads the model that is open, and the window opens the next one.
    for (int i = 0; i < 200 && w.container().id_index.empty(); ++i)
        w.frame();
    BOOST_TEST(get_all_objects_id(calling_handle) != 0u);
    // What the plug-in asked for is what is open now.
    BOOST_TEST(
        QString::fromStdWString(w.window->current_file_name).endsWith(QStringLiteral("small_building.ifc")),
        QString::fromStdWString(w.window->current_file_name).toStdString());
    w.open(TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    w.frame();
}

// A thread of the plug-in's own asks for the model's ids and redraws without pause while the
// window replaces the model (its calls run in the load's own event loops) and then loads a model
// itself: it reads either model whole, and its load opens once the window's is over.
BOOST_AUTO_TEST_CASE(a_plugin_thread_calling_while_the_model_is_replaced_reads_either_model_whole) {
    Plugin_Window w;
    w.open(TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    plugin::PluginHolder* h = w.handle();
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> loads{0};
    std::atomic<bool> ended{false};
    std::thread caller([&] {
        while (!stop.load()) {
            (void)get_all_objects_id(h);
            invalidate(h);
            if (calls.fetch_add(1) == 5) loads += load_ifc(h, other_model);
        }
        ended = true;
    });
    const std::string next = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_2.ifc";
    const bool opened = w.window->open_file(std::wstring(next.begin(), next.end()));
    for (int i = 0; i < 100 && loads.load() == 0; ++i)
        w.frame();
    stop = true;
    // The thread's last call may wait for the GUI thread: the events run until it has ended.
    BOOST_TEST(QTest::qWaitFor([&] { return ended.load(); }, 120000));
    caller.join();
    for (int i = 0; i < 20; ++i)
        w.frame();
    BOOST_TEST(opened);
    BOOST_TEST(calls.load() > 5);
    BOOST_TEST(loads.load() == 1);
    BOOST_TEST_REQUIRE(w.window->model() != nullptr);
    BOOST_TEST(w.window->renderer().tree() == w.window->model());
    for (int i = 0; i < 200 && w.container().id_index.empty(); ++i)
        w.frame();
    BOOST_TEST(get_all_objects_id(h) != 0u);
}

BOOST_AUTO_TEST_SUITE_END()
