#include "ui/QtRunLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/RunLoopChecks.h"
#include "platform/SystemClock.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::ui {
namespace {

TEST(QtRunLoop, RunsWorkPostedFromOtherThreadsOnItsOwnThreadInOrder) {
    test::expectPostedWorkRunsOnOwnerInOrder<QtRunLoop>();
}

// Work and Qt's own events share one queue: a Qt timer and posted work both run inside one
// runUntil, and work runs under Qt's exec as well.
TEST(QtRunLoop, SharesQtsEventLoop) {
    platform::sim::VirtualClock clock;
    QtRunLoop loop(clock);
    bool fromQt = false, posted = false;
    QTimer::singleShot(0, [&] { fromQt = true; });
    loop.post([&] { posted = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fromQt && posted; }));

    std::vector<char> ran;
    loop.post([&] { ran.push_back('a'); });
    loop.post([&] {
        ran.push_back('b');
        loop.stop();
    });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(ran, (std::vector<char>{'a', 'b'}));
}

TEST(QtRunLoop, RunUntilGivesUpAfterItsGuardWithoutMovingVirtualTime) {
    platform::sim::VirtualClock clock;
    QtRunLoop loop(clock);
    bool ran = false;
    loop.post([&] { ran = true; });
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.02));
    EXPECT_TRUE(ran);
    EXPECT_EQ(clock.now(), 0);
}

TEST(QtRunLoop, DelayedWorkAndTimersFollowTheVirtualClock) {
    platform::sim::VirtualClock clock;
    QtRunLoop loop(clock);
    int ticks = 0;
    bool late = false;
    auto timer = loop.addTimer(1, 1, 0, [&] { ++ticks; });
    auto item = loop.postAfter(2.5, [&] { late = true; });
    clock.advance(2);  // drains this thread's loop after each step
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(late);
    clock.advance(1);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(late);
    timer.cancel();
    clock.advance(5);
    EXPECT_EQ(ticks, 3);
}

TEST(QtRunLoop, RealTimersReachTheLoopThroughTheClockService) {
    QtRunLoop loop(platform::SystemClock::shared());
    bool fired = false;
    auto item = loop.postAfter(0.01, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 30));
}

TEST(QtRunLoop, StopFromAnotherThreadBeforeRunIsNotLost) {
    platform::sim::VirtualClock clock;
    QtRunLoop loop(clock);
    std::thread([&] { loop.stop(); }).join();
    EXPECT_EQ(loop.run(), 0);  // would wait for ever if the stop were lost
}

// A wake-up still in Qt's queue for a destroyed loop does nothing.
TEST(QtRunLoop, PostIsDoneWithTheLoopOnceTheOwnerCanRunTheWork) {
    test::expectPostIsDoneWithTheLoopOnceTheOwnerCanRunTheWork<QtRunLoop>();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace clikora::ui
