#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

namespace clikora::test {

// Holds queue work until the test opens it. It waits through the clock, so that a virtual
// clock counts the waiting queue as settled instead of waiting for it.
class ClockLatch {
public:
    explicit ClockLatch(platform::Clock& clock) : clock_(clock) {}

    void wait() {
        std::unique_lock lock(mutex_);
        clock_.waitFor(lock, changed_, 1e9, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard guard(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    platform::Clock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace clikora::test
