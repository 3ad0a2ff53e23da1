// Plain_Timer: the program's plain form timer. Every one registers itself so
// that the wait window can pause all timers of the program's forms while a long
// operation runs, and resume them afterwards. Classes derived from it (the
// plug-ins' timers) are never paused. GUI thread only.
#pragma once

#include <QtCore/QTimer>

#include <vector>

class Plain_Timer : public QTimer {
public:
    explicit Plain_Timer(QObject* owner = nullptr);
    ~Plain_Timer() override;
    Plain_Timer(const Plain_Timer&) = delete;
    Plain_Timer& operator=(const Plain_Timer&) = delete;

    // Every timer that exists now, in order of creation.
    static const std::vector<Plain_Timer*>& all();
};

// The timers that pause_plain_timers stopped, to be started again.
using Paused_Timers = std::vector<Plain_Timer*>;

// Stops every running timer of exactly the class Plain_Timer whose owner is a
// form (a top-level widget) and returns them.
Paused_Timers pause_plain_timers();
// Starts the paused timers again, in order; timers freed meanwhile are skipped.
void resume_plain_timers(Paused_Timers& paused);
