// Runs a function on the GUI thread for another thread and makes that thread wait
// for it, without allocating: the caller's record lives on its own stack, queued
// in a list that the GUI thread empties whenever its event loop runs (nested
// loops of dialogs and of the wait window's progress calls included).
#pragma once

#include <memory>
#include <semaphore>

class Gui_Call_Channel {
public:
    // One call, owned by the sending thread for the time of the send.
    struct Call {
        void (*run)(void* context) = nullptr;
        void* context = nullptr;
        Call* next = nullptr;
        std::binary_semaphore done{0};
        // Set by the GUI thread once run has returned; false for a call the
        // channel's end answered unrun.
        bool ran = false;
    };

    // Built on the GUI thread, whose event loop then serves it.
    Gui_Call_Channel();
    // Closes the channel (close) and frees it.
    ~Gui_Call_Channel();
    Gui_Call_Channel(const Gui_Call_Channel&) = delete;
    Gui_Call_Channel& operator=(const Gui_Call_Channel&) = delete;

    // From a thread other than the GUI thread: queues the call, wakes the GUI
    // thread and blocks until call.run(call.context) has returned there. False,
    // without running it, when the channel is closed. call.run must not throw.
    bool send(Call& call);
    // The channel's end, on the GUI thread: later sends answer false at once, calls
    // still queued are answered without being run, and close returns once no
    // thread is inside send any more. A second call changes nothing.
    void close();
    // Runs the queued calls one by one on the calling (GUI) thread; a call may run
    // an event loop of its own, which goes on with the later ones.
    void run_pending();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
