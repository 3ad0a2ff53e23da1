/*
 * Keeps a process-wide list of the living timers, filled by the constructor and emptied by the
 * destructor. Pausing walks that list, and resuming checks its saved pointers against it.
 */
#include "platform/forms/plain_timer.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <typeinfo>

namespace {

std::vector<Plain_Timer*>& registry() {
    static std::vector<Plain_Timer*> timers;
    return timers;
}

// Only the direct parent counts: a timer owned by a child widget, or by nobody, is not paused.
bool owned_by_form(const QObject* timer) {
    const auto* owner = qobject_cast<const QWidget*>(timer->parent());
    return owner != nullptr && owner->isWindow();
}

} // namespace

Plain_Timer::Plain_Timer(QObject* owner) : QTimer(owner) {
    registry().push_back(this);
}

Plain_Timer::~Plain_Timer() {
    auto& timers = registry();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

const std::vector<Plain_Timer*>& Plain_Timer::all() {
    return registry();
}

Paused_Timers pause_plain_timers() {
    Paused_Timers paused;
    for (Plain_Timer* timer : registry()) {
        // The exact class only: a derived timer belongs to somebody who must keep it running.
        if (typeid(*timer) != typeid(Plain_Timer) || !timer->isActive() || !owned_by_form(timer)) continue;
        timer->stop();
        paused.push_back(timer);
    }
    return paused;
}

void resume_plain_timers(Paused_Timers& paused) {
    const auto& alive = registry();
    // A saved pointer may dangle, so it is only compared until the registry confirms it. start()
    // reuses the timer's interval and counts it from the beginning.
    for (Plain_Timer* timer : paused)
        if (std::find(alive.begin(), alive.end(), timer) != alive.end()) timer->start();
    paused.clear();
}
