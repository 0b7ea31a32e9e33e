#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/FrameClock.h"

namespace clikora::platform::sim {

// A frame clock that ticks only when a test says so, on the test's thread.
class ManualFrameClock final : public FrameClock {
public:
    ManualFrameClock() = default;
    ManualFrameClock(const ManualFrameClock&) = delete;
    ManualFrameClock& operator=(const ManualFrameClock&) = delete;

    void setFrameCallback(std::function<void()> callback) override;
    bool start() override;
    void stop() override;
    bool isRunning() const override;

    // Runs one frame on the calling thread if the clock is running; true when it ran.
    bool tick();
    // Makes the following starts fail (or succeed again).
    void setStartFails(bool fails);
    // Successful starts and stops of a running clock, for tests.
    int startCount() const;
    int stopCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable frameEnded_;
    std::function<void()> callback_;
    bool running_ = false;
    bool startFails_ = false;
    int starts_ = 0;
    int stops_ = 0;
    int framesInProgress_ = 0;
    std::thread::id frameThread_;
};

}  // namespace clikora::platform::sim
