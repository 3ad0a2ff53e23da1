/*
 * Holds an interval and an enabled flag; both setters end in apply, which alone starts or stops
 * the QTimer, so they may be called in either order.
 */
#include "platform/forms/callback_timer.h"

#include <QtCore/QTimer>

struct Callback_Timer::Impl {
    QTimer timer;
};

Callback_Timer::Callback_Timer(std::function<void()> tick) : impl_(std::make_unique<Impl>()) {
    QObject::connect(&impl_->timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
Callback_Timer::~Callback_Timer() = default;

void Callback_Timer::set_interval(unsigned milliseconds) {
    interval_ = milliseconds;
    apply();
}

void Callback_Timer::set_enabled(bool enabled) {
    enabled_ = enabled;
    apply();
}

void Callback_Timer::apply() {
    // QTimer with interval 0 would fire on every pass of the event loop.
    if (enabled_ && interval_ > 0)
        impl_->timer.start(static_cast<int>(interval_));
    else
        impl_->timer.stop();
}
