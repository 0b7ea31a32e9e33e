#include "state/MouseActivityInbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora {
namespace {

// Reports told apart by their gap.
MouseActivityEvent report(std::int64_t n) {
    return MouseActivityEvent::protectedClick(MouseActivityButton::left, n, 200);
}

class MouseActivityInboxTest : public ::testing::Test {
protected:
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop{clock};
    std::vector<std::int64_t> heard;
    std::shared_ptr<MouseActivityInbox> inbox = MouseActivityInbox::make(
        loop, [this](const MouseActivityEvent& e) { heard.push_back(*e.gapMs); });

    static std::vector<std::int64_t> upTo(std::int64_t n) {
        std::vector<std::int64_t> all;
        for (std::int64_t i = 0; i < n; ++i) all.push_back(i);
        return all;
    }
};

// Reports from two threads, up to the bound, all arrive in a later turn of the loop, each
// thread's in the order it pushed them.
TEST_F(MouseActivityInboxTest, KeepsEveryReportUnderTheBoundInOrder) {
    constexpr std::int64_t kPerThread = MouseActivityInbox::capacity / 2;
    const auto pushAll = [&](std::int64_t from) {
        for (std::int64_t i = from; i < from + kPerThread; ++i) EXPECT_TRUE(inbox->push(report(i)));
    };
    std::thread a(pushAll, 0);
    std::thread b(pushAll, 1000);
    a.join();
    b.join();
    EXPECT_TRUE(heard.empty());

    loop.runPending();
    ASSERT_EQ(heard.size(), 2 * std::size_t(kPerThread));
    std::vector<std::int64_t> fromA;
    std::vector<std::int64_t> fromB;
    for (auto n : heard) (n < 1000 ? fromA : fromB).push_back(n - (n < 1000 ? 0 : 1000));
    EXPECT_EQ(fromA, upTo(kPerThread));
    EXPECT_EQ(fromB, upTo(kPerThread));
}

// A full ring drops what comes after; once the loop has taken the reports, there is room again.
TEST_F(MouseActivityInboxTest, AFullRingDropsTheNewestReports) {
    const auto capacity = std::int64_t(MouseActivityInbox::capacity);
    for (std::int64_t i = 0; i < capacity; ++i) ASSERT_TRUE(inbox->push(report(i)));
    EXPECT_FALSE(inbox->push(report(capacity)));
    EXPECT_FALSE(inbox->push(report(capacity + 1)));

    loop.runPending();
    EXPECT_EQ(heard, upTo(capacity));

    EXPECT_TRUE(inbox->push(report(7)));
    loop.runPending();
    EXPECT_EQ(heard.size(), std::size_t(capacity) + 1);
    EXPECT_EQ(heard.back(), 7);
}

// One wake of the loop takes a whole burst, and a report after it wakes the loop again.
TEST_F(MouseActivityInboxTest, WakesTheLoopOncePerBurst) {
    inbox->push(report(1));
    inbox->push(report(2));
    EXPECT_TRUE(loop.runPending());
    EXPECT_FALSE(loop.runPending());
    EXPECT_EQ(heard, (std::vector<std::int64_t>{1, 2}));

    inbox->push(report(3));
    EXPECT_TRUE(loop.runPending());
    EXPECT_EQ(heard, (std::vector<std::int64_t>{1, 2, 3}));
}

// After close nothing reaches the sink, even reports already waiting, and the inbox may be let
// go while its wake-up is still queued.
TEST_F(MouseActivityInboxTest, NothingArrivesAfterClose) {
    inbox->push(report(1));
    inbox->close();
    inbox.reset();
    inbox = nullptr;
    loop.runPending();
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace clikora
