#include "platform/WorkRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace clikora::platform {
namespace {

TEST(WorkRingTest, KeepsOrderAcrossWrapAroundAndGrowth) {
    WorkRing ring;
    std::vector<int> ran;
    int next = 0;
    // Interleave pushes and pops so that the live items wrap around the storage, then outgrow it.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 12 + round * 7; ++i) {
            ring.push([&ran, n = next++] { ran.push_back(n); });
        }
        for (int i = 0; i < 9; ++i) ring.pop()();
    }
    while (!ring.empty()) ring.pop()();
    ASSERT_EQ(ran.size(), std::size_t(next));
    for (int i = 0; i < next; ++i) EXPECT_EQ(ran[i], i);
}

TEST(WorkRingTest, ReleasesWhatAPoppedItemHeld) {
    WorkRing ring;
    auto held = std::make_shared<int>(1);
    ring.push([held] {});
    auto work = ring.pop();
    work = nullptr;
    EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace clikora::platform
