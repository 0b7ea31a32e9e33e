#include "platform/SystemClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace clikora::platform {
namespace {

// Only what needs no real time to pass: due timers, cancellation, the time scales.
TEST(SystemClock, DueTimersFireInDeadlineOrderAndCancelledOnesDoNot) {
    SystemClock clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> fired;
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard guard(mutex);
            fired.push_back(n);
            changed.notify_all();
        };
    };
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
