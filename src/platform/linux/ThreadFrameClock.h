#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/FrameClock.h"

namespace clikora::platform::linux {

// A frame clock on a thread of its own, ticking at a fixed display rate while running and
// waiting on a condition while stopped. Frames that fall behind are skipped, not caught up.
class ThreadFrameClock final : public FrameClock {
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

  private:
    void threadMain();

    Clock& clock_;
    double period_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> callback_;
    bool running_ = false;
    bool stopping_ = false;
    bool inFrame_ = false;
    // Moves at every start and stop, so a wait begun for an earlier run ends early.
    std::uint64_t run_ = 0;
    double nextDeadline_ = 0;
    std::thread thread_;
};

}  // namespace clikora::platform::linux
