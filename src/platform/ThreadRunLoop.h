#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/WorkRing.h"

namespace clikora::platform {

// A run loop owned by the thread that creates it, for the headless program and the tests.
class ThreadRunLoop final : public RunLoop, public ClockParticipant {
public:
    explicit ThreadRunLoop(Clock& clock);
    ~ThreadRunLoop() override;
    ThreadRunLoop(const ThreadRunLoop&) = delete;
    ThreadRunLoop& operator=(const ThreadRunLoop&) = delete;

    void post(std::function<void()> work) override;
    bool isCurrent() const override;
    Clock& clock() const override { return clock_; }

    // On the owning thread: runs work as it arrives until `stop()`.
    void run();
    // Ends `run()`; callable from any thread.
    void stop();
    // On the owning thread: runs work until `predicate` holds or `timeout` real seconds pass
    // without it; waits for work without spinning. Returns the last value of `predicate`.
    // Time on a virtual clock does not move here: tests move it themselves.
    bool runUntil(const std::function<bool()>& predicate, double timeout = 5.0);
    // On the owning thread: runs what is queued now, without waiting. True when it ran anything.
    bool runPending();

    // ClockParticipant
    bool isSettled() const override;
    bool isOwnedByCurrentThread() const override { return isCurrent(); }
    bool drain() override { return runPending(); }

private:
    Clock& clock_;
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    WorkRing work_;
    bool stopRequested_ = false;
};

}  // namespace clikora::platform
