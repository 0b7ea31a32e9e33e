#include "platform/ThreadRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/RunLoopChecks.h"
#include "platform/SystemClock.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform {
namespace {

TEST(ThreadRunLoop, RunsWorkPostedFromOtherThreadsOnItsOwnThreadInOrder) {
    test::expectPostedWorkRunsOnOwnerInOrder<ThreadRunLoop>();
}

TEST(ThreadRunLoop, RunUntilStopsAsSoonAsItsPredicateHolds) {
    sim::VirtualClock clock;
    ThreadRunLoop loop(clock);
    int step = 0;
    loop.post([&] { step = 1; });
    loop.post([&] { step = 2; });
    loop.post([&] { step = 3; });
    EXPECT_TRUE(loop.runUntil([&] { return step >= 1; }));
    EXPECT_TRUE(loop.runUntil([&] { return step == 3; }));

    loop.post([&] { loop.post([&] { step = 4; }); });  // work that posts more work
    EXPECT_TRUE(loop.runUntil([&] { return step == 4; }));
    EXPECT_TRUE(loop.runUntil([] { return true; }, 0));
}

TEST(ThreadRunLoop, RunUntilGivesUpAfterItsGuard) {
    sim::VirtualClock clock;
    ThreadRunLoop loop(clock);
    bool ran = false;
    loop.post([&] { ran = true; });
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.02));
    EXPECT_TRUE(ran);           // what was queued still ran
    EXPECT_EQ(clock.now(), 0);  // and virtual time did not move
}

TEST(ThreadRunLoop, RunPendingRunsOnlyWhatIsQueued) {
    sim::VirtualClock clock;
    ThreadRunLoop loop(clock);
    EXPECT_FALSE(loop.runPending());
    int count = 0;
    loop.post([&] {
        ++count;
        loop.post([&] { ++count; });
    });
    EXPECT_TRUE(loop.runPending());
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(loop.runPending());
    EXPECT_EQ(count, 2);
}

TEST(ThreadRunLoop, RunReturnsAfterStopAndLeavesLaterWorkQueued) {
    sim::VirtualClock clock;
    ThreadRunLoop loop(clock);
    std::vector<char> ran;
    loop.post([&] { ran.push_back('a'); });
    loop.post([&] {
        ran.push_back('b');
        loop.stop();
    });
    loop.post([&] { ran.push_back('c'); });
    loop.run();
    EXPECT_EQ(ran, (std::vector<char>{'a', 'b'}));
    EXPECT_TRUE(loop.runPending());
    EXPECT_EQ(ran, (std::vector<char>{'a', 'b', 'c'}));
}

TEST(ThreadRunLoop, StopFromAnotherThreadEndsRun) {
    ThreadRunLoop loop(SystemClock::shared());
    std::mutex mutex;
    std::condition_variable changed;
    bool ran = false;
    std::thread other([&] {
        loop.post([&] {
            std::lock_guard guard(mutex);
            ran = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ran; });
        loop.stop();
    });
    loop.run();  // returns only through the stop
    other.join();
    EXPECT_TRUE(ran);
}

TEST(ThreadRunLoop, PostIsDoneWithTheLoopOnceTheOwnerCanRunTheWork) {
    test::expectPostIsDoneWithTheLoopOnceTheOwnerCanRunTheWork<ThreadRunLoop>();
}

TEST(ThreadRunLoop, StopBeforeRunIsNotLost) {
    sim::VirtualClock clock;
    ThreadRunLoop loop(clock);
    std::thread([&] { loop.stop(); }).join();
    loop.run();  // would wait for ever if the stop were lost
    SUCCEED();
}

}  // namespace
}  // namespace clikora::platform
