// A timer of the GUI thread's event loop for code that includes no Qt: it calls
// its function on every tick. Unlike the forms' plain timers the wait window never
// pauses it. GUI thread only.
#pragma once

#include <functional>
#include <memory>

class Callback_Timer {
public:
    // Stopped, interval 0.
    explicit Callback_Timer(std::function<void()> tick);
    ~Callback_Timer();
    Callback_Timer(const Callback_Timer&) = delete;
    Callback_Timer& operator=(const Callback_Timer&) = delete;

    // A running timer starts its countdown again from the new interval.
    void set_interval(unsigned milliseconds);
    unsigned interval() const { return interval_; }
    // An enabled timer with interval 0 does not tick until it gets an interval.
    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }

private:
    void apply();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned interval_ = 0;
    bool enabled_ = false;
};
