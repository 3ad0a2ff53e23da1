#include "platform/forms/gui_call_channel.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {
constexpr std::chrono::microseconds spin_before_sleep{50};
} // namespace

// The wake-up is an eventfd watched by a socket notifier: writing to it allocates
// nothing (a posted Qt event would), and every event loop of the GUI thread
// watches it, the nested ones too.
struct Gui_Call_Channel::Impl {
    std::mutex lock;
    Call* first = nullptr;
    Call* last = nullptr;
    bool closed = false;
    // Threads inside send; close waits for none.
    int senders = 0;
    std::condition_variable senders_gone;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    // Null when nothing waits.
    Call* take() {
        const std::lock_guard guard(lock);
        Call* call = first;
        if (call != nullptr) {
            first = call->next;
            if (first == nullptr) last = nullptr;
        }
        return call;
    }
};

Gui_Call_Channel::Gui_Call_Channel() : impl_(std::make_unique<Impl>()) {
    impl_->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->fd < 0) throw std::runtime_error("eventfd");
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [this] {
        std::uint64_t count = 0;
        while (::read(impl_->fd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        run_pending();
    });
}

Gui_Call_Channel::~Gui_Call_Channel() {
    close();
    impl_->notifier.reset();
    ::close(impl_->fd);
}

void Gui_Call_Channel::close() {
    std::unique_lock guard(impl_->lock);
    impl_->closed = true;
    // What waits is answered unrun; its sender then leaves send.
    while (Call* call = impl_->first) {
        impl_->first = call->next;
        call->done.release();
    }
    impl_->last = nullptr;
    impl_->senders_gone.wait(guard, [this] { return impl_->senders == 0; });
}

bool Gui_Call_Channel::send(Call& call) {
    call.next = nullptr;
    call.ran = false;
    {
        const std::lock_guard guard(impl_->lock);
        if (impl_->closed) return false;
        ++impl_->senders;
        if (impl_->last != nullptr)
            impl_->last->next = &call;
        else
            impl_->first = &call;
        impl_->last = &call;
    }
    const std::uint64_t one = 1;
    while (::write(impl_->fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // A cheap call is back within a few microseconds once the GUI thread wakes:
    // waiting that long awake saves the caller's own wake-up, which on a busy
    // machine costs far more. Then it sleeps.
    bool answered = false;
    const auto spin_until = std::chrono::steady_clock::now() + spin_before_sleep;
    while (!answered && std::chrono::steady_clock::now() < spin_until)
        answered = call.done.try_acquire();
    if (!answered) call.done.acquire();
    const std::lock_guard guard(impl_->lock);
    if (--impl_->senders == 0 && impl_->closed) impl_->senders_gone.notify_all();
    return call.ran;
}

void Gui_Call_Channel::run_pending() {
    while (Call* call = impl_->take()) {
        call->run(call->context);
        call->ran = true;
        call->done.release();
    }
}
