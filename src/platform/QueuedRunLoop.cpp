#include "platform/QueuedRunLoop.h"

namespace clikora::platform {

QueuedRunLoop::QueuedRunLoop(Clock& clock) : clock_(clock), owner_(std::this_thread::get_id()) {
    clock_.attach(this);
}

QueuedRunLoop::~QueuedRunLoop() {
    leaveClock();
}

void QueuedRunLoop::leaveClock() {
    if (!attached_) return;
    attached_ = false;
    retire();
    clock_.detach(this);
    while (posting_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void QueuedRunLoop::post(std::function<void()> work) {
    // The owner may run the work, and start destroying the loop, as soon as the lock is
    // released; its destruction waits for `posting_` to fall back. The clock outlives it.
    Clock& clock = clock_;
    posting_.fetch_add(1, std::memory_order_relaxed);
    void* wake;
    {
        std::lock_guard guard(mutex_);
        work_.push(std::move(work));
        wake = prepareWakeLocked();
    }
    if (wake) wakeOwner(wake);
    posting_.fetch_sub(1, std::memory_order_release);
    clock.participantChanged();
}

bool QueuedRunLoop::isCurrent() const {
    return std::this_thread::get_id() == owner_;
}

bool QueuedRunLoop::runPending() {
    // Only what is queued now: work that this work posts waits for the next call.
    std::size_t count;
    {
        std::lock_guard guard(mutex_);
        count = work_.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> work;
        {
            std::lock_guard guard(mutex_);
            if (work_.empty()) break;  // a nested call ran it
            work = work_.pop();
        }
        work();
    }
    return count > 0;
}

bool QueuedRunLoop::isSettled() const {
    std::lock_guard guard(mutex_);
    return work_.empty();
}

}  // namespace clikora::platform
