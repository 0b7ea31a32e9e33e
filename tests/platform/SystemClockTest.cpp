#include "platform/SystemClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace clikora::platform {
namespace {

// Only what needs no real time to pass: due timers, cancellation, the time scales.
// What timers fired, in order.
struct Firings {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> fired;

    std::function<void()> record(int n) {
        return [this, n] {
            std::lock_guard guard(mutex);
            fired.push_back(n);
            changed.notify_all();
        };
    }
};

TEST(SystemClock, DueTimersFireInDeadlineOrderAndCancelledOnesDoNot) {
    SystemClock clock;
    Firings firings;
    auto& mutex = firings.mutex;
    auto& changed = firings.changed;
    auto& fired = firings.fired;
    const auto record = [&](int n) { return firings.record(n); };
    const double past = clock.now() - 10;
    // Set and cancelled under the lock: the earliest, set first, holds the timer thread until
    // the rest is in place.
    std::unique_lock lock(mutex);
    clock.schedule(past, record(1));
    clock.schedule(past + 2, record(3));
    const auto cancelled = clock.schedule(past + 1, record(99));
    clock.schedule(past + 1, record(2));
    clock.cancel(cancelled);
    lock.unlock();
    clock.schedule(past + 3, record(4));
    lock.lock();
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return fired.size() == 4; }));
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3, 4}));
}

// Timers that fired or were cancelled leave their storage to later ones; a later timer keeps
// its own deadline and work, and one cancelled now never runs the work of an earlier one.
TEST(SystemClock, LaterTimersKeepTheirOwnDeadlineAndWork) {
    SystemClock clock;
    Firings firings;
    auto& mutex = firings.mutex;
    auto& changed = firings.changed;
    auto& fired = firings.fired;
    const auto record = [&](int n) { return firings.record(n); };
    std::vector<int> expected;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const double past = clock.now() - 10;
        std::unique_lock lock(mutex);
        // The earliest holds the timer thread on the lock until the rest is in place.
        clock.schedule(past, record(round * 10));
        const auto cancelledLate = clock.schedule(past + 3, record(99));
        clock.schedule(past + 2, record(round * 10 + 2));
        const auto cancelledEarly = clock.schedule(past + 1, record(98));
        clock.schedule(past + 1, record(round * 10 + 1));
        clock.cancel(cancelledLate);
        clock.cancel(cancelledEarly);
        expected.insert(expected.end(), {round * 10, round * 10 + 1, round * 10 + 2});
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30),
                                     [&] { return fired.size() == expected.size(); }));
    }
    EXPECT_EQ(fired, expected);
}

TEST(SystemClock, TimeScalesAgree) {
    SystemClock clock;
    const double wall = clock.wallSeconds();
    EXPECT_GT(wall, 1.6e9);  // after 2020
    EXPECT_NEAR(clock.absoluteSeconds(), wall - 978307200.0, 60);
    const double a = clock.now();
    EXPECT_LE(a, clock.now());

    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    EXPECT_TRUE(clock.waitFor(lock, cv, 10, [] { return true; }));
    EXPECT_FALSE(clock.waitFor(lock, cv, 0, [] { return false; }));
}

}  // namespace
}  // namespace clikora::platform
