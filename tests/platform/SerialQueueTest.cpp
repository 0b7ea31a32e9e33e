#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ClockLatch.h"
#include "platform/PostHandoff.h"
#include "platform/SystemClock.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform {
namespace {

TEST(SerialQueue, RunsWorkOneAtATimeInTheOrderQueued) {
    sim::VirtualClock clock;
    SerialQueue queue("test.order", clock);
    EXPECT_EQ(queue.label(), "test.order");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 1000; ++i) {
        queue.async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.sync([] {});
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[std::size_t(i)], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, KeepsEachThreadsOrderWhenSeveralPost) {
    sim::VirtualClock clock;
    SerialQueue queue("test.posters", clock);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                queue.post([&, t, i] { seen[std::size_t(t)].push_back(i); });
        });
    }
    for (auto& poster : posters) poster.join();
    queue.sync([] {});
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), std::size_t(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(list[std::size_t(i)], i);
    }
}

TEST(SerialQueue, KnowsWhetherItIsTheCurrentQueue) {
    sim::VirtualClock clock;
    SerialQueue queue("test.current", clock);
    SerialQueue other("test.other", clock);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(SerialQueue::current(), nullptr);

    bool isCurrent = false, otherIsCurrent = true;
    SerialQueue* current = nullptr;
    SerialQueue* currentInOther = nullptr;
    queue.sync([&] {
        isCurrent = queue.isCurrent();
        otherIsCurrent = other.isCurrent();
        current = SerialQueue::current();
        // A queue may wait for another; the other one's work sees its own queue as current.
        other.sync([&] { currentInOther = SerialQueue::current(); });
    });
    EXPECT_TRUE(isCurrent);
    EXPECT_FALSE(otherIsCurrent);
    EXPECT_EQ(current, &queue);
    EXPECT_EQ(currentInOther, &other);
}

TEST(SerialQueue, SyncReturnsAfterTheWorkAndItsEffects) {
    sim::VirtualClock clock;
    SerialQueue queue("test.sync", clock);
    int value = 0;
    for (int i = 1; i <= 100; ++i) {
        queue.async([&value] { value += 1; });
        int seen = -1;
        queue.sync([&] { seen = value; });
        EXPECT_EQ(seen, i);
    }
}

// A caller of sync may return, and reuse its stack, the moment it sees the work done; the queue
// must be finished with everything of the caller's by then. The thread sanitizer (and the address
// sanitizer's check of returned stack frames) sees any touch that comes later.
TEST(SerialQueue, SyncIsDoneWithTheCallerWhenItReturns) {
    sim::VirtualClock clock;
    SerialQueue queue("test.sync.handoff", clock);
    constexpr int kCallers = 4, kEach = 2000;
    std::atomic<int> ran{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) queue.sync([&] { ran.fetch_add(1); });
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(ran.load(), kCallers * kEach);
}

// Work may run, and let its owner destroy the queue, while the poster is still on its way out of
// post.
TEST(SerialQueue, PostIsDoneWithTheQueueOnceTheWorkCanRun) {
    // The real clock: a virtual clock's own lock would order the poster before the owner.
    SystemClock& clock = SystemClock::shared();
    for (int round = 0; round < 300; ++round) {
        auto queue = std::make_unique<SerialQueue>("test.post.handoff", clock);
        test::PostHandoff handoff;
        std::thread poster = handoff.postTwice(*queue);
        handoff.waitUntilRun();
        queue.reset();
        poster.join();
    }
}

TEST(SerialQueue, DestructionRunsWhatIsQueued) {
    sim::VirtualClock clock;
    auto queue = std::make_unique<SerialQueue>("test.destroyed", clock);
    test::ClockLatch latch(clock);
    std::vector<int> ran;
    queue->post([&] { latch.wait(); });
    for (int i = 0; i < 100; ++i) queue->post([&ran, i] { ran.push_back(i); });
    std::thread opener([&] { latch.open(); });
    queue.reset();  // returns once everything queued has run
    opener.join();
    ASSERT_EQ(ran.size(), 100u);
    EXPECT_EQ(ran.front(), 0);
    EXPECT_EQ(ran.back(), 99);
}

}  // namespace
}  // namespace clikora::platform
