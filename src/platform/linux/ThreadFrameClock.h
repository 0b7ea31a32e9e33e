#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Clock.h"
#include "platform/FrameClock.h"

namespace clikora::platform::linux {

// A frame clock on a thread of its own, ticking at a fixed display rate while running and
// waiting on a condition while stopped. Each frame is due a period after the previous one was;
// frames that fall behind are skipped, not caught up. Deadlines are clock timers, so a virtual
// clock drives it like any queue.
class ThreadFrameClock final : public FrameClock, public ClockParticipant {
public:
    static constexpr double defaultFramesPerSecond = 60.0;

    explicit ThreadFrameClock(Clock& clock, double framesPerSecond = defaultFramesPerSecond);
    ~ThreadFrameClock() override;
    ThreadFrameClock(const ThreadFrameClock&) = delete;
    ThreadFrameClock& operator=(const ThreadFrameClock&) = delete;

    void setFrameCallback(std::function<void()> callback) override;
    // False when the thread cannot be started.
    bool start() override;
    void stop() override;
    bool isRunning() const override;

    // ClockParticipant: settled while stopped or waiting for its next deadline.
    bool isSettled() const override;

private:
    void threadMain();
    void deadlineReached(std::uint64_t run);
    // Stops the frames; answers the timer to cancel once the lock is released.
    std::optional<Clock::TimerId> halt();

    Clock& clock_;
    double period_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Shared with a frame in progress, so that taking it per frame copies no callable.
    std::shared_ptr<const std::function<void()>> callback_;
    bool running_ = false;
    bool stopping_ = false;
    bool arming_ = false;   // the thread is setting the timer of the next frame
    bool waiting_ = false;  // that timer is set
    bool due_ = false;      // that timer has fired
    bool inFrame_ = false;
    // Moves at every start and stop, so that a timer of an earlier run does nothing.
    std::uint64_t run_ = 0;
    double nextDeadline_ = 0;
    std::optional<Clock::TimerId> timer_;
    std::thread thread_;
};

}  // namespace clikora::platform::linux
