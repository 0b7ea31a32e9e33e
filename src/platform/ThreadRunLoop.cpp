#include "platform/ThreadRunLoop.h"

#include <chrono>

namespace clikora::platform {

ThreadRunLoop::ThreadRunLoop(Clock& clock) : clock_(clock), owner_(std::this_thread::get_id()) {
    clock_.attach(this);
}

ThreadRunLoop::~ThreadRunLoop() {
    retire();
    clock_.detach(this);
}

void ThreadRunLoop::post(std::function<void()> work) {
    // Nothing of the loop is touched once the lock is released: the owner may run the work,
    // and destroy the loop, at once. The clock outlives it.
    Clock& clock = clock_;
    {
        std::lock_guard guard(mutex_);
        work_.push(std::move(work));
        wake_.notify_all();
    }
    clock.participantChanged();
}

bool ThreadRunLoop::isCurrent() const {
    return std::this_thread::get_id() == owner_;
}

bool ThreadRunLoop::runPending() {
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

void ThreadRunLoop::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopRequested_ || !work_.empty(); });
            if (stopRequested_) {
                stopRequested_ = false;
                return;
            }
            work = work_.pop();
        }
        work();
    }
}

void ThreadRunLoop::stop() {
    // Notify under the lock: once the loop sees the request it may return and be destroyed.
    std::lock_guard guard(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

bool ThreadRunLoop::runUntil(const std::function<bool()>& predicate, double timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
        runPending();
        if (predicate()) return true;
        std::unique_lock lock(mutex_);
        if (!wake_.wait_until(lock, deadline, [&] { return !work_.empty(); })) {
            lock.unlock();
            return predicate();
        }
    }
}

bool ThreadRunLoop::isSettled() const {
    std::lock_guard guard(mutex_);
    return work_.empty();
}

}  // namespace clikora::platform
