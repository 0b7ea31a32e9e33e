#include "platform/linux/ThreadFrameClock.h"

#include <gtest/gtest.h>

#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::linux {
namespace {

// The clock's thread is a participant of the virtual clock: advancing waits for its frames,
// and the frames' posts to the test's run loop are drained by the same step.
class ThreadFrameClockTest : public ::testing::Test {
protected:
    static constexpr double kPeriod = 0.02;

    ThreadFrameClockTest() {
        frames.setFrameCallback([this] { mainLoop.post([this] { ++count; }); });
    }

    sim::VirtualClock clock;
    ThreadRunLoop mainLoop{clock};
    int count = 0;
    ThreadFrameClock frames{clock, 1.0 / kPeriod};
};

TEST_F(ThreadFrameClockTest, TicksOncePerPeriodOfItsClockWhileRunning) {
    clock.advance(kPeriod);
    EXPECT_EQ(count, 0);  // not started
    ASSERT_TRUE(frames.start());
    EXPECT_TRUE(frames.isRunning());
    EXPECT_TRUE(frames.start());  // already running: nothing changes

    clock.advance(kPeriod / 2);
    EXPECT_EQ(count, 0);
    clock.advance(kPeriod / 2);
    EXPECT_EQ(count, 1);
    clock.advance(5 * kPeriod);
    EXPECT_EQ(count, 6);

    frames.stop();
    EXPECT_FALSE(frames.isRunning());
    clock.advance(3 * kPeriod);
    EXPECT_EQ(count, 6);

    // A new start counts its first period from now.
    clock.advance(kPeriod / 2);
    ASSERT_TRUE(frames.start());
    clock.advance(kPeriod * 0.9);
    EXPECT_EQ(count, 6);
    clock.advance(kPeriod * 0.1);
    EXPECT_EQ(count, 7);
}

TEST_F(ThreadFrameClockTest, AFrameMayStopItsOwnClock) {
    frames.setFrameCallback([this] {
        frames.stop();
        mainLoop.post([this] { ++count; });
    });
    ASSERT_TRUE(frames.start());
    clock.advance(3 * kPeriod);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(frames.isRunning());
}

}  // namespace
}  // namespace clikora::platform::linux
