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
}

void QueuedRunLoop::post(std::function<void()> work) {
    // Nothing of the loop is touched once the lock is released: the owner may run the work,
    // and destroy the loop, at once. The clock outlives it.
    Clock& clock = clock_;
    {
        std::lock_guard guard(mutex_);
        work_.push(std::move(work));
        wakeLocked();
    }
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
