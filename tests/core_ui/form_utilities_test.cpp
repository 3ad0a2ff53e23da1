/*
 * Checks the small form helpers: reading and building comma lists, centring arithmetic, the switch
 * between insert and overwrite mode, and window messages sent or posted to a QObject. Mode_Edit
 * and Receiver record what reached them so that the tests can compare it. The application message
 * hook is shared state, so the test that sets one puts the previous one back. Posted messages
 * arrive only when the test runs processEvents.
 */
#include "core/ui/Winlibkv.h"
#include "platform/forms/app_messages.h"
#include "platform/forms/window_messages.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <atomic>
#include <thread>

BOOST_AUTO_TEST_SUITE(form_utilities)

BOOST_AUTO_TEST_CASE(take_int_item_reads_a_list_one_number_at_a_time) {
    std::string text = "12, 7";
    BOOST_TEST(take_int_item(text, -1) == 12);
    // Reading cuts the number and its comma off text but leaves the blank, so the next read has to
    // accept a leading blank.
    BOOST_TEST(text == " 7");
    BOOST_TEST(take_int_item(text, -1) == 7);
    BOOST_TEST(text.empty());
    BOOST_TEST(take_int_item(text, -1) == -1);
}

BOOST_AUTO_TEST_CASE(append_item_writes_comma_and_blank_between_items) {
    std::string text;
    append_item(text, "a");
    BOOST_TEST(text == "a");
    append_item(text, "b");
    BOOST_TEST(text == "a, b");
    // An empty item adds no separator either; otherwise the list would end in a dangling comma.
    append_item(text, "");
    BOOST_TEST(text == "a, b");
    append_int_item(text, 42);
    // The separator belongs to the item being added, so only the gap before c changes to a
    // semicolon.
    append_item(text, "c", ";");
    BOOST_TEST(text == "a, b, 42; c");
}

BOOST_AUTO_TEST_CASE(center_uses_the_given_screen_width) {
    // Half of what the form leaves free: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
    BOOST_TEST(center_x(800, 1920) == 560);
    BOOST_TEST(center_y(600, 1080) == 240);
}

BOOST_AUTO_TEST_CASE(the_insert_key_goes_to_the_application_without_modifiers_only) {
    std::intptr_t seen_lparam = -1;
    int calls = 0;
    const App_Message_Hook previous = set_app_message_hook([&](Window_Message& m) {
        ++calls;
        seen_lparam = m.lparam;
        return m.message == WM_INSERT_MODE_KEY;
    });
    int key = Qt::Key_Insert;
    BOOST_TEST(!send_insert_mode_key(true, key, Qt::ControlModifier));
    BOOST_TEST(calls == 0);
    BOOST_TEST(key == Qt::Key_Insert);
    BOOST_TEST(send_insert_mode_key(true, key, Qt::NoModifier));
    // The key is passed by reference and becomes 0 once the hook has answered true, which marks it
    // as used up.
    BOOST_TEST(key == 0);
    BOOST_TEST(seen_lparam == 0); // the toggled mode: overwrite
    key = Qt::Key_Insert;
    BOOST_TEST(send_insert_mode_key(false, key, Qt::NoModifier));
    BOOST_TEST(seen_lparam == 1);
    key = Qt::Key_A;
    BOOST_TEST(!send_insert_mode_key(false, key, Qt::NoModifier));
    set_app_message_hook(previous);
    key = Qt::Key_Insert;
    BOOST_TEST(!send_insert_mode_key(false, key, Qt::NoModifier)); // no hook
}

namespace {

struct Mode_Edit : QLineEdit, Insert_Mode_Control {
    using QLineEdit::QLineEdit;
    void set_insert_mode(bool on) override { mode = on ? 1 : 0; }
    int mode = -1;
};

// Answers message 4711 with wparam + lparam and counts the messages it handled.
struct Receiver : QObject {
    bool event(QEvent* e) override {
        if (e->type() != Window_Message_Event::event_type()) return QObject::event(e);
        // message() gives a reference into the event, so the result written here is what
        // send_message hands back to its caller.
        Window_Message& m = static_cast<Window_Message_Event*>(e)->message();
        if (m.message == 4711) m.result = m.wparam + m.lparam;
        ++handled;
        return true;
    }
    int handled = 0;
};

} // namespace

BOOST_AUTO_TEST_CASE(set_insert_mode_in_reaches_nested_edits_only) {
    QWidget form;
    auto* top = new Mode_Edit(&form);
    auto* panel = new QWidget(&form);
    auto* nested = new Mode_Edit(panel);
    auto* plain = new QLineEdit(panel);
    set_insert_mode_in(&form, false);
    // mode starts at -1, so 0 proves that the call arrived.
    BOOST_TEST(top->mode == 0);
    BOOST_TEST(nested->mode == 0);
    BOOST_TEST(plain->isEnabled());
    set_insert_mode_in(nullptr, true);
}

BOOST_AUTO_TEST_CASE(posted_messages_arrive_with_the_event_loop_and_sent_ones_answer_across_threads) {
    Receiver receiver;
    BOOST_TEST(post_message(&receiver, 5034));
    BOOST_TEST(receiver.handled == 0);
    QCoreApplication::processEvents();
    BOOST_TEST(receiver.handled == 1);
    BOOST_TEST(send_message(&receiver, 4711, 2, 3) == 5);
    std::intptr_t from_thread = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        from_thread = send_message(&receiver, 4711, 40, 2);
        done = true;
    });
    // The receiver lives in this thread, so its events are delivered only while this loop runs.
    // Joining the worker first would leave it waiting for an answer.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    BOOST_TEST(from_thread == 42);
    BOOST_TEST(!post_message(nullptr, 1));
}

BOOST_AUTO_TEST_SUITE_END()
