#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/PostHandoff.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::test {

// Checks every run loop owes its users, for each kind of loop; `Loop` has runUntil.

// Work posted from several threads runs on the owning thread, each poster's work in its order.
template <class Loop>
void expectPostedWorkRunsOnOwnerInOrder() {
    platform::sim::VirtualClock clock;
    Loop loop(clock);
    EXPECT_TRUE(loop.isCurrent());
    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    bool allOnOwner = true;
    std::atomic<bool> currentElsewhere{true};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            if (t == 0) currentElsewhere = loop.isCurrent();
            for (int i = 0; i < kEach; ++i) {
                loop.post([&, t, i] {
                    allOnOwner = allOnOwner && loop.isCurrent();
                    seen[std::size_t(t)].push_back(i);
                    ++total;
                });
            }
        });
    }
    EXPECT_TRUE(loop.runUntil([&] { return total == kThreads * kEach; }, 30));
    for (auto& poster : posters) poster.join();
    EXPECT_TRUE(allOnOwner);
    EXPECT_FALSE(currentElsewhere);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), std::size_t(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(list[std::size_t(i)], i);
    }
}

// The owner may run posted work, and destroy the loop, while the poster is still on its way out
// of post.
template <class Loop>
void expectPostIsDoneWithTheLoopOnceTheOwnerCanRunTheWork() {
    platform::sim::VirtualClock clock;
    for (int round = 0; round < 300; ++round) {
        auto loop = std::make_unique<Loop>(clock);
        PostHandoff handoff;
        std::thread poster = handoff.postTwice(*loop);
        ASSERT_TRUE(loop->runUntil([&] { return handoff.hasRun(); }, 60));
        loop.reset();
        poster.join();
    }
}

}  // namespace clikora::test
