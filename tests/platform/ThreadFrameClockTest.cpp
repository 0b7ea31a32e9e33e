#include "platform/linux/ThreadFrameClock.h"

#include <gtest/gtest.h>

#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::linux {
namespace {

class ThreadFrameClockTest : public ::testing::Test {
  protected:
    static constexpr double kPeriod = 0.02;

    ThreadFrameClockTest() {
        frames.setFrameCallback([this] { mainLoop.post([this] { ++count; }); });
    }

    // Moves time by one period and waits for the frame it brings.
    bool nextFrame() {
        const int expected = count + 1;
        clock.advance(kPeriod);
        return mainLoop.runUntil([&] { return count == expected; });
    }

    sim::VirtualClock clock;
    ThreadRunLoop mainLoop{clock};
    int count = 0;
    ThreadFrameClock frames{clock, 1.0 / kPeriod};
};

TEST_F(ThreadFrameClockTest, TicksOncePerPeriodOfItsClockWhileRunning) {
    EXPECT_FALSE(frames.isRunning());
    ASSERT_TRUE(frames.start());
    EXPECT_TRUE(frames.isRunning());
    EXPECT_TRUE(frames.start());  // already running: nothing changes
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(nextFrame());
        EXPECT_EQ(count, i);
    }
    frames.stop();
    EXPECT_FALSE(frames.isRunning());

    ASSERT_TRUE(frames.start());
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(count, 4);
}

TEST_F(ThreadFrameClockTest, AFrameMayStopItsOwnClock) {
    frames.setFrameCallback([this] {
        frames.stop();
        mainLoop.post([this] { ++count; });
    });
    ASSERT_TRUE(frames.start());
    ASSERT_TRUE(nextFrame());
    EXPECT_FALSE(frames.isRunning());
}

}  // namespace
}  // namespace clikora::platform::linux
