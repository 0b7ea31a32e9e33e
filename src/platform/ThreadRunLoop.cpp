#include "platform/ThreadRunLoop.h"

#include <chrono>

namespace clikora::platform {

ThreadRunLoop::ThreadRunLoop(Clock& clock) : QueuedRunLoop(clock) {}

ThreadRunLoop::~ThreadRunLoop() {
    leaveClock();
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

}  // namespace clikora::platform
