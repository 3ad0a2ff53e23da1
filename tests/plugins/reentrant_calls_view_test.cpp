// Calls a plug-in makes from inside its own on_draw, while the main window is in
// the middle of a frame: a screenshot would draw a frame inside the frame (and call
// on_draw again, without end for a plug-in that asks for one each time), and closing
// the window there would take the window away under the paint that called it; and a
// click of a button from inside that button's own click.
#include "plugin_window.h"

#include "controls/kv_ui_services.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_api_geometry.h"
#include "services/Error_report.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

plugin::PluginHolder* drawing_handle = nullptr;
Tfrm_ifc_view* drawn_window = nullptr;
int draws = 0, draw_depth = 0, deepest_draw = 0;
std::uint8_t inner_screenshot = 2;
bool visible_after_close = false;

void draw_with_screenshot() {
    ++draws;
    deepest_draw = std::max(deepest_draw, ++draw_depth);
    // Bounded here so that a host that nests the frames still ends the test.
    if (draw_depth < 2) {
        static std::uint8_t pixels[16 * 16 * 3];
        inner_screenshot = render_screenshot(drawing_handle, 16, 16, pixels);
    }
    --draw_depth;
}

void draw_then_close() {
    ++draws;
    close_application(drawing_handle);
    visible_after_close = drawn_window->isVisible();
}

std::uint8_t inner_load = 2;

void draw_with_load() {
    ++draws;
    if (draws == 1)
        inner_load = load_ifc(drawing_handle, u"" TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
}

// Asks for a redraw at every draw; bounded so that a host that starts the frame over
// each time still ends the test.
void draw_and_invalidate() {
    if (++draws < 200) invalidate(drawing_handle);
}

// A button whose click clicks the button itself again through item_command; bounded so
// that a host that starts the click over each time still ends the test.
int self_clicks = 0, self_click_depth = 0;
std::int32_t inner_click = 2;

void click_myself() {
    ++self_clicks;
    if (++self_click_depth < 50)
        inner_click = item_command(drawing_handle, u"plugin_btn_self_click", u"click");
    --self_click_depth;
}

// Counts the draws that find the model's ids (none before the plug-ins hear of the model).
int draws_with_ids = 0;
void draw_with_ids() {
    if (get_all_objects_id(drawing_handle) != 0) ++draws_with_ids;
}

// Calls that would paint a window of their own (a progress window, a save's) inside the frame.
std::filesystem::path copy_path;
struct Window_Call_Row {
    const char* function;
    std::uint8_t (*call)();
};
std::ostream& operator<<(std::ostream& os, const Window_Call_Row& r) {
    return os << r.function;
}
const Window_Call_Row window_call_rows[] = {
    {"show_progress_bar",
     [] {
         show_progress_bar(drawing_handle, 1, nullptr, u"Counting");
         return std::uint8_t{0};
     }},
    {"update_progress_bar", [] { return update_progress_bar(drawing_handle, 40, u"Walls", 0, nullptr); }},
    {"save_file", [] { return save_file(drawing_handle); }},
    {"save_file_as", [] { return save_file_as(drawing_handle, copy_path.u16string().c_str(), 0); }},
};
const Window_Call_Row* drawn_call = nullptr;
std::uint8_t drawn_answer = 2;
void draw_with_window_call() {
    if (++draws == 1) drawn_answer = drawn_call->call();
}

// Qt's warnings while a frame is drawn, kept to be looked at.
std::vector<std::string> qt_warnings;
QtMessageHandler earlier_handler = nullptr;
void keep_warning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    qt_warnings.push_back(text.toStdString());
    if (earlier_handler != nullptr) earlier_handler(type, context, text);
}

// What the plug-in read of the closing model in the on_model_clear its own load_ifc brought:
// the file open then, and the GlobalId of the wall it kept by id.
plugin::PluginHolder* loading_handle = nullptr;
std::uint64_t kept_wall = 0;
std::vector<std::string> read_in_clear;
void read_closing_model() {
    const char16_t* path = get_loaded_ifc_path(loading_handle);
    plugin::Object_Info2_Record info{};
    get_object_info2(loading_handle, &kept_wall, &info, 1);
    read_in_clear.push_back(std::filesystem::path(path != nullptr ? path : u"").filename().string() + " " +
                            (info.global_id != nullptr ? UnicodeString(info.global_id).to_utf8() : "none"));
}

} // namespace

BOOST_AUTO_TEST_SUITE(reentrant_calls_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(a_screenshot_asked_inside_on_draw_is_refused_and_draws_no_frame_inside_the_frame) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    on_draw(drawing_handle, &draw_with_screenshot);
    draws = draw_depth = deepest_draw = 0;
    inner_screenshot = 2;
    w.frame();
    BOOST_TEST(draws > 0);
    BOOST_TEST(deepest_draw == 1);
    BOOST_TEST(inner_screenshot == 0);
    // Outside on_draw the screenshot is taken, the plug-in's drawing in it.
    draws = 0;
    std::vector<std::uint8_t> pixels(32 * 32 * 3);
    BOOST_TEST(render_screenshot(drawing_handle, 32, 32, pixels.data()) == 1);
    BOOST_TEST(draws > 0);
    BOOST_TEST(deepest_draw == 1);
    on_draw(drawing_handle, nullptr);
}

// A screenshot's frame runs whole, off the screen: a redraw asked in its on_draw started it
// over, without end (a thread's render_screenshot waited for good, and the program with it).
BOOST_AUTO_TEST_CASE(a_redraw_asked_inside_the_on_draw_of_a_screenshot_does_not_start_its_frame_over) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    w.frame();
    on_draw(drawing_handle, &draw_and_invalidate);
    draws = 0;
    std::vector<std::uint8_t> pixels(16 * 16 * 3);
    BOOST_TEST(render_screenshot(drawing_handle, 16, 16, pixels.data()) == 1);
    // One frame: on_draw once for each of its drawing phases.
    BOOST_TEST(draws > 0);
    BOOST_TEST(draws < 10);
    // The window's own frames go on drawing.
    draws = 0;
    w.frame();
    BOOST_TEST(draws > 0);
    on_draw(drawing_handle, nullptr);
}

BOOST_AUTO_TEST_CASE(close_application_inside_on_draw_closes_the_window_once_the_frame_is_over) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    drawn_window = w.window.get();
    on_draw(drawing_handle, &draw_then_close);
    draws = 0;
    visible_after_close = false;
    w.frame();
    BOOST_TEST_REQUIRE(draws > 0);
    BOOST_TEST(visible_after_close);
    on_draw(drawing_handle, nullptr);
    BOOST_TEST(QTest::qWaitFor([&] { return !w.window->isVisible(); }, 5000));
}

// A model opened inside on_draw would be loaded, and the old one freed, inside the frame that
// is drawing it (Qt warned of a recursive repaint).
BOOST_AUTO_TEST_CASE(a_model_load_asked_inside_on_draw_is_refused_and_logged) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    const Ifc_Tree* shown = w.window->model();
    on_draw(drawing_handle, &draw_with_load);
    draws = 0;
    inner_load = 2;
    UnicodeString earlier;
    append_user_actions(earlier);
    w.frame();
    on_draw(drawing_handle, nullptr);
    BOOST_TEST_REQUIRE(draws > 0);
    BOOST_TEST(inner_load == 0);
    BOOST_TEST(w.window->model() == shown);
    UnicodeString actions;
    append_user_actions(actions);
    BOOST_TEST(actions.to_utf8().find("load_ifc (inside on_draw)") != std::string::npos);
    // Outside on_draw the same load opens the model.
    BOOST_TEST(load_ifc(drawing_handle, u"" TESSALINE_SOURCE_DIR "/samples/small_building.ifc") == 1);
}

// Found in a trial: the on_model_clear of a model the plug-in replaced with its own load_ifc came
// only as the call returned, with the new model open: the path named the new file and the kept id
// named the new model's object or nothing. It comes inside the call, before the old model goes.
BOOST_AUTO_TEST_CASE(a_plugins_own_load_ifc_lets_its_on_model_clear_read_the_closing_model) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    loading_handle = w.handle();
    kept_wall = calculate_object_id(loading_handle, "2Xj8ZrZ0nB8fKq2b8d0008");
    BOOST_TEST_REQUIRE(kept_wall != 0u);
    read_in_clear.clear();
    on_model_clear(loading_handle, &read_closing_model);
    const std::string second =
        TESSALINE_SAMPLES_DIR "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc";
    BOOST_TEST_REQUIRE(load_ifc(loading_handle, UnicodeString::from_utf8(second).c_str()) == 1);
    BOOST_TEST(read_in_clear == (std::vector<std::string>{"small_building.ifc 2Xj8ZrZ0nB8fKq2b8d0008"}),
               boost::test_tools::per_element());
    // Once the call is back the new model is open and the kept id names nothing.
    const char16_t* now = get_loaded_ifc_path(loading_handle);
    BOOST_TEST(UnicodeString(now != nullptr ? now : u"").to_utf8() == second);
    plugin::Object_Info2_Record info{};
    get_object_info2(loading_handle, &kept_wall, &info, 1);
    BOOST_TEST((info.global_id == nullptr));
    on_model_clear(loading_handle, nullptr);
    loading_handle = nullptr;
}

// Found in a trial: a close of the window while a plug-in's progress bar showed stopped the bar
// and waited for it to go; a plug-in that heard the stop and ended its work without closing the
// bar kept the window open for good, the user's Close and close_application alike, and the
// program never ended. The bar goes as the plug-in hears of the stop, and the close comes.
BOOST_AUTO_TEST_CASE(a_close_while_a_plugins_progress_bar_shows_comes_once_the_plugin_hears_the_stop) {
    const Scoped_Ui_Services windows(kv_ui_services());
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    plugin::PluginHolder* h = w.handle();
    show_progress_bar(h, 1, nullptr, u"Counting");
    BOOST_TEST_REQUIRE(update_progress_bar(h, 10, u"Walls", 0, nullptr) == 1);
    // The close waits for the bar, whose work it stops.
    BOOST_TEST(!w.window->close());
    BOOST_TEST(w.window->isVisible());
    // The plug-in hears the stop and leaves the bar as it is.
    BOOST_TEST(update_progress_bar(h, 20, u"Walls", 0, nullptr) == 0);
    for (int i = 0; i < 1000 && w.window->isVisible(); ++i)
        QCoreApplication::processEvents();
    BOOST_TEST(!w.window->isVisible());
}

// A progress window shown or moved, or a project saved, inside on_draw painted its window inside the
// frame being drawn: Qt warned of a recursive repaint. Each is refused and logged; outside on_draw
// the same call does its work.
BOOST_DATA_TEST_CASE(a_call_that_paints_a_window_of_its_own_is_refused_inside_on_draw,
                     boost::unit_test::data::make(window_call_rows), row) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    IfcRenderer& r = w.r();
    copy_path = w.folder.path / "copy.TSF";
    // A project of its own, with the plug-in's files to be saved, and a bar shown before the frame.
    BOOST_TEST_REQUIRE(w.window->save_tsf((w.folder.path / "own.TSF").wstring(), nullptr, true));
    need_save_tsf(drawing_handle, 1);
    show_progress_bar(drawing_handle, 1, nullptr, u"Counting");
    w.frame();
    drawn_call = &row;
    drawn_answer = 2;
    draws = 0;
    qt_warnings.clear();
    earlier_handler = qInstallMessageHandler(keep_warning);
    on_draw(drawing_handle, &draw_with_window_call);
    // The window paints its view as it does when shown: the frame runs inside the view's paint.
    r.redraw();
    w.window->view->repaint();
    (void)QTest::qWaitFor([] { return draws > 0; }, 60000);
    w.frame();
    on_draw(drawing_handle, nullptr);
    qInstallMessageHandler(earlier_handler);
    BOOST_TEST_REQUIRE(draws > 0);
    BOOST_TEST(drawn_answer == 0);
    for (const std::string& warning : qt_warnings)
        BOOST_TEST(warning.find("epaint") == std::string::npos, warning);
    BOOST_TEST(!std::filesystem::exists(copy_path));
    UnicodeString actions;
    append_user_actions(actions);
    BOOST_TEST(actions.to_utf8().find(std::string(row.function) + " (inside on_draw)") != std::string::npos);
    // Outside on_draw the call does its work.
    if (std::string(row.function) != "show_progress_bar") BOOST_TEST(row.call() == 1);
    show_progress_bar(drawing_handle, 0, nullptr, nullptr);
}

// A click that clicks its own button again started that click over without end, until the
// stack ran out (item_command runs the click at once, inside the caller's click).
BOOST_AUTO_TEST_CASE(an_item_clicked_from_inside_its_own_click_is_refused_and_logged) {
    Plugin_Window w;
    w.open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
    drawing_handle = w.handle();
    const std::int32_t button = create_button(drawing_handle, 0, &click_myself);
    BOOST_TEST_REQUIRE(button > 0);
    set_button_guid(drawing_handle, button, "self_click");
    self_clicks = self_click_depth = 0;
    inner_click = 2;
    BOOST_TEST(item_command(drawing_handle, u"plugin_btn_self_click", u"click") == 1);
    BOOST_TEST(self_clicks == 1);
    BOOST_TEST(inner_click == 0);
    UnicodeString actions;
    append_user_actions(actions);
    BOOST_TEST(actions.to_utf8().find("item_command (the item's own click is running") != std::string::npos);
    // Clicked again from outside its click, it runs as before.
    BOOST_TEST(item_command(drawing_handle, u"plugin_btn_self_click", u"click") == 1);
    BOOST_TEST(self_clicks == 2);
}

// The frame that brings a model draws none of the plug-ins' marks: they hear of the model,
// and get its ids, as that frame ends. Nothing drew them after it until the user moved the
// view (notes a plug-in had for the model stayed unseen).
BOOST_AUTO_TEST_CASE(the_plugins_draw_into_a_frame_of_their_own_once_a_model_has_opened) {
    Plugin_Window w;
    drawing_handle = w.handle();
    on_draw(drawing_handle, &draw_with_ids);
    draws_with_ids = 0;
    // Opened and drawn as the program does it, by the window's own events alone.
    BOOST_TEST_REQUIRE(w.window->open_file(TESSALINE_SOURCE_DIR L"/samples/small_building.ifc"));
    BOOST_TEST(QTest::qWaitFor([&] { return !w.container().id_index.empty(); }, 60000));
    // A whole frame calls on_draw once for each of its three drawing phases (a pick's
    // identification pass, once).
    BOOST_TEST(QTest::qWaitFor([&] { return draws_with_ids >= 3; }, 5000), draws_with_ids << " draws");
    on_draw(drawing_handle, nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
