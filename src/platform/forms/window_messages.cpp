/*
 * Carries numbered messages in a Qt event: a posted one is queued and its result dropped, a sent
 * one is read back for what the receiver wrote.
 */
#include "platform/forms/window_messages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>

Window_Message_Event::Window_Message_Event(const Window_Message& message)
    : QEvent(event_type()), message_(message) {}

QEvent::Type Window_Message_Event::event_type() {
    // Registered on the first call; static initialisation is thread-safe, so concurrent first
    // callers share one type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool post_message(QObject* receiver, unsigned number, std::intptr_t wparam, std::intptr_t lparam) {
    if (receiver == nullptr) return false;
    // On the heap because Qt's queue takes ownership and deletes it after delivery.
    QCoreApplication::postEvent(receiver, new Window_Message_Event({number, wparam, lparam, 0, false}));
    return true;
}

std::intptr_t send_message(QObject* receiver, unsigned number, std::intptr_t wparam, std::intptr_t lparam) {
    if (receiver == nullptr) return 0;
    auto deliver = [receiver, number, wparam, lparam]() -> std::intptr_t {
        // The result stays 0 unless a handler writes it.
        Window_Message_Event event({number, wparam, lparam, 0, false});
        QCoreApplication::sendEvent(receiver, &event);
        return event.message().result;
    };
    // A blocking queued call to the current thread would deadlock.
    if (receiver->thread() == QThread::currentThread()) return deliver();
    std::intptr_t result = 0;
    QMetaObject::invokeMethod(receiver, deliver, Qt::BlockingQueuedConnection, &result);
    return result;
}
