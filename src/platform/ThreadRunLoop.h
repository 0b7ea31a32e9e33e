#pragma once

#include <condition_variable>

#include "platform/QueuedRunLoop.h"

namespace clikora::platform {

// A run loop owned by the thread that creates it, for the headless program and the tests.
class ThreadRunLoop final : public QueuedRunLoop {
public:
    explicit ThreadRunLoop(Clock& clock);
    ~ThreadRunLoop() override;

    // On the owning thread: runs work as it arrives until `stop()`.
    void run();
    // Ends `run()`; callable from any thread.
    void stop();
    // On the owning thread: runs work until `predicate` holds or `timeout` real seconds pass
    // without it; waits for work without spinning. Returns the last value of `predicate`.
    // Time on a virtual clock does not move here: tests move it themselves.
    bool runUntil(const std::function<bool()>& predicate, double timeout = 5.0);

private:
    void* prepareWakeLocked() override { return &wake_; }
    void wakeOwner(void*) override { wake_.notify_one(); }

    std::condition_variable wake_;
    bool stopRequested_ = false;
};

}  // namespace clikora::platform
