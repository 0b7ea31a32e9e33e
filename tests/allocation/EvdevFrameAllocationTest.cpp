// A grabbed mouse's frames, once their way is warm, allocate nothing from the kernel's read to
// the virtual device's write: not on the reader thread, not in the hand-off, not on the main
// run loop, whichever loop that is.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <array>
#include <functional>
#include <memory>

#include "fakes/AllocationCounts.h"
#include "fakes/FedEvdevKernel.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/EvdevEventServices.h"
#include "platform/sim/VirtualClock.h"
#include "ui/QtRunLoop.h"

namespace clikora::testing {
namespace {

using platform::EventMask;
using platform::EventType;
using platform::linux::RawEvent;

constexpr const auto& kPress = kClickPressFrame;
constexpr const auto& kRelease = kClickReleaseFrame;

constexpr EventMask kButtons = platform::eventMaskBit(EventType::leftMouseDown) |
                               platform::eventMaskBit(EventType::leftMouseUp);

platform::TapDecision pass(platform::TapProxy, EventType, platform::Event&, void* seen) {
    ++*static_cast<int*>(seen);
    return platform::TapDecision::pass;
}

// The allocations of `frames` clicks after as many to warm up; `waitForWrites` turns the main
// run loop until the virtual device has had the given number of writes.
std::size_t allocationsOfClicks(
    platform::RunLoop& mainLoop, platform::Clock& clock,
    const std::function<void(FedEvdevKernel::Feed&, std::size_t)>& waitForWrites) {
    constexpr int kClicks = 200;
    FedEvdevKernel::Feed feed;
    platform::linux::EvdevEventServices services(mainLoop, clock,
                                                 std::make_unique<FedEvdevKernel>(feed));
    int seen = 0;
    auto tap = services.createTap(platform::TapLocation::hid, platform::TapPlacement::headInsert,
                                  platform::TapOptions::filter, kButtons, &pass, &seen);
    auto source = tap->createRunLoopSource();
    source->addToRunLoop(mainLoop);
    feed.awaitGrab();

    std::size_t writes = feed.writeCount();
    const auto click = [&] {
        for (const auto& frame : {kPress, kRelease}) {
            feed.feed(frame);
            waitForWrites(feed, ++writes);
        }
    };
    for (int i = 0; i < kClicks; ++i) click();
    const std::size_t before = gAllocations.load();
    for (int i = 0; i < kClicks; ++i) click();
    const std::size_t allocations = gAllocations.load() - before;
    EXPECT_EQ(seen, 4 * kClicks);
    source->removeFromRunLoop(mainLoop);
    return allocations;
}

TEST(EvdevFrameAllocation, NoneThroughTheThreadsOwnLoop) {
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop mainLoop(clock);
    const std::size_t allocations =
        allocationsOfClicks(mainLoop, clock, [&](FedEvdevKernel::Feed& feed, std::size_t writes) {
            ASSERT_TRUE(mainLoop.runUntil([&] { return feed.writeCount() >= writes; }));
        });
    EXPECT_EQ(allocations, 0u);
    mainLoop.runPending();
}

TEST(EvdevFrameAllocation, NoneThroughQtsLoop) {
    platform::sim::VirtualClock clock;
    ui::QtRunLoop mainLoop(clock);
    const std::size_t allocations =
        allocationsOfClicks(mainLoop, clock, [](FedEvdevKernel::Feed& feed, std::size_t writes) {
            while (feed.writeCount() < writes) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        });
    EXPECT_EQ(allocations, 0u);
    mainLoop.runPending();
}

}  // namespace
}  // namespace clikora::testing
