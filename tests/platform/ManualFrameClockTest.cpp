#include "platform/sim/ManualFrameClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace clikora::platform::sim {
namespace {

// A stop from another thread waits for the frame in progress; once it returns the owner may
// destroy the clock while the ticking thread is still on its way out of tick.
TEST(ManualFrameClock, StopFromAnotherThreadIsDoneWaitingWhenTheFrameHasLetGoOfTheClock) {
    for (int round = 0; round < 300; ++round) {
        auto frames = std::make_unique<ManualFrameClock>();
        std::mutex mutex;
        std::condition_variable changed;
        bool inFrame = false;
        frames->setFrameCallback([&] {
            std::lock_guard guard(mutex);
            inFrame = true;
            changed.notify_all();
        });
        ASSERT_TRUE(frames->start());
        std::thread ticker([clock = frames.get()] { clock->tick(); });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return inFrame; });
        }
        frames->stop();
        frames.reset();
        ticker.join();
    }
}

}  // namespace
}  // namespace clikora::platform::sim
