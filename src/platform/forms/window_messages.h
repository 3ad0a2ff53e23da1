// Private window messages by number, as the program's windows exchange them:
// posted to a window's queue, or sent and answered, also from another thread.
// The numbers are those of the Windows program (WM_USER + n), which plug-ins post; Qt carries them
// in one event type.
#pragma once

#include <QtCore/QEvent>

#include <cstdint>

class QObject;

constexpr unsigned WM_USER = 0x0400;
// Asked by every base form after construction: lParam 1 in, the application's
// typing mode out (non-zero insert, 0 overwrite).
constexpr unsigned WM_GET_INSERT_MODE = WM_USER + 4004; // 5028
// The Insert key of an edit offered to the application; lParam the toggled mode.
constexpr unsigned WM_INSERT_MODE_KEY = WM_USER + 4008; // 5032

// One message: what the receiver reads, and what it writes back when the message
// was sent (result) and whether it handled it.
struct Window_Message {
    unsigned message = 0;
    std::intptr_t wparam = 0;
    std::intptr_t lparam = 0;
    std::intptr_t result = 0;
    bool handled = false;
};

// The event that carries a Window_Message. Receivers test
// event->type() == Window_Message_Event::event_type() in their event() override.
class Window_Message_Event : public QEvent {
public:
    explicit Window_Message_Event(const Window_Message& message);
    static QEvent::Type event_type();
    Window_Message& message() { return message_; }

private:
    Window_Message message_;
};

// Queues the message for receiver and returns at once (any thread; the receiver's
// thread handles it). False when receiver is null.
bool post_message(QObject* receiver, unsigned number, std::intptr_t wparam = 0, std::intptr_t lparam = 0);
// Delivers the message and returns its result. On the receiver's thread it is
// handled at once; from another thread the caller blocks until the receiver's
// thread has handled it, so that thread must be running its event loop. 0 for a
// null receiver.
std::intptr_t send_message(QObject* receiver, unsigned number, std::intptr_t wparam = 0,
                           std::intptr_t lparam = 0);
