#include "platform/sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ClockLatch.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadRunLoop.h"

namespace clikora::platform {
namespace {

using sim::VirtualClock;
using Firing = std::pair<std::string, double>;

TEST(VirtualClock, TimersFireInDeadlineOrderWithNowAtEachDeadline) {
    VirtualClock clock;
    std::vector<Firing> fired;
    auto record = [&](std::string name) {
        return [&fired, &clock, name] { fired.emplace_back(name, clock.now()); };
    };
    clock.schedule(3, record("a"));
    clock.schedule(1, record("b"));
    clock.schedule(2, record("c"));
    clock.schedule(2, record("d"));  // same deadline: in the order made
    clock.schedule(7, record("late"));

    clock.advance(5);
    EXPECT_EQ(fired, (std::vector<Firing>{{"b", 1}, {"c", 2}, {"d", 2}, {"a", 3}}));
    EXPECT_EQ(clock.now(), 5);
    EXPECT_EQ(clock.pendingTimerCount(), 1u);

    clock.advance(2);
    EXPECT_EQ(fired.back(), (Firing{"late", 7}));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(VirtualClock, TimersSetWhileFiringFireInTheSameStep) {
    VirtualClock clock;
    std::vector<Firing> fired;
    clock.schedule(1, [&] {
        fired.emplace_back("first", clock.now());
        clock.schedule(clock.now() + 0.5, [&] { fired.emplace_back("later", clock.now()); });
        // A deadline already past fires at once, without moving time backwards.
        clock.schedule(0, [&] { fired.emplace_back("past", clock.now()); });
        clock.schedule(clock.now() + 5, [&] { fired.emplace_back("beyond", clock.now()); });
    });
    clock.advance(2);
    EXPECT_EQ(fired, (std::vector<Firing>{{"first", 1}, {"past", 1}, {"later", 1.5}}));
    EXPECT_EQ(clock.now(), 2);
}

TEST(VirtualClock, CancelledTimersNeverFire) {
    VirtualClock clock;
    std::vector<std::string> fired;
    const auto early = clock.schedule(1, [&] { fired.push_back("early"); });
    Clock::TimerId sameTime = 0;
    clock.schedule(2, [&] {
        fired.push_back("canceller");
        clock.cancel(sameTime);
    });
    sameTime = clock.schedule(2, [&] { fired.push_back("cancelled from a firing"); });
    clock.schedule(3, [&] { fired.push_back("kept"); });
    clock.cancel(early);
    clock.cancel(12345);  // unknown: nothing happens
    clock.advance(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"canceller", "kept"}));
}

TEST(VirtualClock, WallClockFollowsTimeAndCanBeShiftedAlone) {
    VirtualClock clock(1'000'000'000.0);
    EXPECT_EQ(clock.wallSeconds(), 1'000'000'000.0);
    clock.advance(2.5);
    EXPECT_EQ(clock.wallSeconds(), 1'000'000'002.5);
    EXPECT_EQ(clock.absoluteSeconds(), 1'000'000'002.5 - 978'307'200.0);

    bool fired = false;
    clock.schedule(clock.now() + 1, [&] { fired = true; });
    clock.shiftWallClock(-3600);
    EXPECT_EQ(clock.wallSeconds(), 1'000'000'002.5 - 3600);
    EXPECT_EQ(clock.now(), 2.5);
    clock.advance(1);
    EXPECT_TRUE(fired);
}

TEST(VirtualClock, AdvanceWaitsForTheWorkItsTimersStart) {
    VirtualClock clock;
    SerialQueue queue("test.queue", clock);
    ThreadRunLoop mainLoop(clock);
    std::vector<Firing> seen;  // touched on the queue, then on the main loop, never at once

    clock.schedule(1, [&] {
        queue.post([&] {
            seen.emplace_back("queue", clock.now());
            mainLoop.post([&] { seen.emplace_back("main", clock.now()); });
            queue.asyncAfter(0.5, [&] {
                seen.emplace_back("queue later", clock.now());
                mainLoop.post([&] { seen.emplace_back("main later", clock.now()); });
            });
        });
    });
    clock.advance(1);
    EXPECT_EQ(seen, (std::vector<Firing>{{"queue", 1}, {"main", 1}}));
    clock.advance(1);
    EXPECT_EQ(seen, (std::vector<Firing>{
                        {"queue", 1}, {"main", 1}, {"queue later", 1.5}, {"main later", 1.5}}));
}

// A queue blocked in a timed wait; the test reads what it recorded under the same mutex.
struct TimedWaiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool flag = false;
    bool done = false;
    bool result = false;
    double returnedAt = -1;

    void start(SerialQueue& queue, Clock& clock, double timeout) {
        queue.post([this, &clock, timeout] {
            std::unique_lock lock(mutex);
            result = clock.waitFor(lock, changed, timeout, [&] { return flag; });
            returnedAt = clock.now();
            done = true;
        });
    }
    void raise() {
        {
            std::lock_guard guard(mutex);
            flag = true;
        }
        changed.notify_all();
    }
    bool isDone() {
        std::lock_guard guard(mutex);
        return done;
    }
};

TEST(VirtualClock, TimedWaitWakesOnItsPredicateWithoutMovingTime) {
    VirtualClock clock;
    SerialQueue queue("test.waiter", clock);
    // Repeated, because the waiter resuming after settle() returned would only show now and then.
    for (int round = 0; round < 200; ++round) {
        TimedWaiter waiter;
        waiter.start(queue, clock, 10);
        clock.settle();
        ASSERT_FALSE(waiter.isDone());
        waiter.raise();
        clock.settle();
        ASSERT_TRUE(waiter.isDone())
            << "settle() returned before the woken queue ran, round " << round;
        EXPECT_TRUE(waiter.result);
        EXPECT_EQ(waiter.returnedAt, 0);
    }
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(VirtualClock, TimedWaitTimesOutOnVirtualTime) {
    VirtualClock clock;
    SerialQueue queue("test.waiter", clock);
    TimedWaiter waiter;
    waiter.start(queue, clock, 2);
    clock.advance(1.5);
    EXPECT_FALSE(waiter.isDone());
    clock.advance(0.5);
    ASSERT_TRUE(waiter.isDone());
    EXPECT_FALSE(waiter.result);
    EXPECT_EQ(waiter.returnedAt, 2);
}

TEST(VirtualClock, TimedWaitsAndTimersShareOneTimeline) {
    VirtualClock clock;
    SerialQueue queue("test.sleeper", clock);
    std::mutex mutex;
    std::vector<Firing> seen;
    auto note = [&](const char* what) {
        std::lock_guard guard(mutex);
        seen.emplace_back(what, clock.now());
    };
    queue.post([&] {
        clock.sleepFor(1);
        note("queue woke");
        clock.sleepFor(1);
        note("queue woke again");
    });
    clock.schedule(0.5, [&] { note("timer"); });
    clock.schedule(1.5, [&] { note("timer"); });
    clock.advance(3);
    EXPECT_EQ(seen,
              (std::vector<Firing>{
                  {"timer", 0.5}, {"queue woke", 1}, {"timer", 1.5}, {"queue woke again", 2}}));
}

TEST(VirtualClock, WaitWithoutTimeoutAnswersAtOnce) {
    VirtualClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    EXPECT_FALSE(clock.waitFor(lock, cv, 0, [] { return false; }));
    EXPECT_FALSE(clock.waitFor(lock, cv, -1, [] { return false; }));
    EXPECT_TRUE(clock.waitFor(lock, cv, 5, [] { return true; }));
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace clikora::platform
