#include "input/SmoothScrollDispatchContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SmoothScrollTestSupport.h"

namespace clikora {
namespace {

using platform::Event;
using platform::EventField;
using testing::QueueLatch;

class SmoothScrollDispatchContextTest : public ::testing::Test {
protected:
    static Event aimedAt(std::int64_t pid, std::int64_t tag = 0) {
        Event event(platform::EventType::scrollWheel);
        event.setIntegerValue(EventField::targetProcessId, pid);
        event.setIntegerValue(EventField::buttonNumber, tag);
        return event;
    }

    std::vector<std::pair<std::int32_t, std::int64_t>> delivered() const {
        std::vector<std::pair<std::int32_t, std::int64_t>> out;
        for (const auto& d : server.deliveredEvents()) {
            out.emplace_back(d.pid, d.event.integerValue(EventField::buttonNumber));
        }
        return out;
    }

    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop mainLoop{clock};
    platform::sim::SimWindowServer server{mainLoop, clock};
    SmoothScrollDispatchContext context{server, clock};
};

TEST_F(SmoothScrollDispatchContextTest, AnEventWithoutTargetLeavesTheTemplateAsItWas) {
    ASSERT_TRUE(context.capture(aimedAt(5, 1)));
    const double capturedAt = clock.absoluteSeconds();
    clock.advance(1);
    EXPECT_FALSE(context.capture(aimedAt(0, 2)));
    // Read as a 32-bit process identifier, this one is 0 too.
    EXPECT_FALSE(context.capture(aimedAt(std::int64_t{1} << 32, 3)));

    const auto snapshot = context.preparePostingSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->targetPID, 5);
    EXPECT_EQ(snapshot->event.integerValue(EventField::buttonNumber), 1);
    EXPECT_EQ(snapshot->capturedAt, capturedAt);
    EXPECT_EQ(snapshot->generation, 0u);
}

struct CancelCase {
    std::string name;
    std::function<void(SmoothScrollDispatchContext&)> operation;
    bool queuedDelivered;
    bool templateKept;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class SmoothScrollDispatchCancelTest : public SmoothScrollDispatchContextTest,
                                       public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SmoothScrollDispatchCancelTest, DropsQueuedDeliveriesAndTheTemplateAsNamed) {
    ASSERT_TRUE(context.capture(aimedAt(5, 1)));
    {
        QueueLatch latch(context.postQueue(), clock);
        clock.settle();
        auto snapshot = context.preparePostingSnapshot();
        ASSERT_TRUE(snapshot);
        context.enqueue(std::move(*snapshot));
        GetParam().operation(context);
    }
    clock.settle();
    EXPECT_EQ(server.deliveredEvents().size(), GetParam().queuedDelivered ? 1u : 0u);
    EXPECT_EQ(context.preparePostingSnapshot().has_value(), GetParam().templateKept);
    // A capture does not move the generation: what is queued after it is delivered.
    server.clearRecords();
    ASSERT_TRUE(context.capture(aimedAt(6, 2)));
    context.enqueue(std::move(*context.preparePostingSnapshot()));
    clock.settle();
    EXPECT_EQ(delivered(), (std::vector<std::pair<std::int32_t, std::int64_t>>{{6, 2}}));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SmoothScrollDispatchCancelTest,
    ::testing::Values(CancelCase{"advanceGeneration", [](auto& c) { c.advanceGeneration(); }, false,
                                 true},
                      CancelCase{"invalidateAll", [](auto& c) { c.invalidateAll(); }, false, false},
                      CancelCase{"clearContext", [](auto& c) { c.clearContext(); }, true, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(SmoothScrollDispatchContextTest, AStuckQueueKeepsEveryDeliveryInOrder) {
    // More than the context keeps in its own slots.
    constexpr int kCount = 80;
    std::vector<std::pair<std::int32_t, std::int64_t>> expected;
    {
        QueueLatch latch(context.postQueue(), clock);
        clock.settle();
        for (int i = 0; i < kCount; ++i) {
            const std::int32_t pid = i % 2 == 0 ? 5 : 6;
            ASSERT_TRUE(context.capture(aimedAt(pid, i)));
            auto snapshot = context.preparePostingSnapshot();
            ASSERT_TRUE(snapshot);
            context.enqueue(std::move(*snapshot));
            expected.emplace_back(pid, i);
        }
    }
    clock.settle();
    EXPECT_EQ(delivered(), expected);

    // The slots are free again.
    server.clearRecords();
    for (int i = 0; i < kCount; ++i) {
        context.enqueue(std::move(*context.preparePostingSnapshot()));
    }
    clock.settle();
    EXPECT_EQ(server.deliveredEvents().size(), std::size_t(kCount));
}

TEST_F(SmoothScrollDispatchContextTest, ACopyThatFailsGivesNoSnapshot) {
    ASSERT_TRUE(context.capture(aimedAt(5)));
    server.setFailsEventCopy(true);
    EXPECT_FALSE(context.preparePostingSnapshot());
    EXPECT_FALSE(context.capture(aimedAt(6)));
    server.setFailsEventCopy(false);
    EXPECT_EQ(context.preparePostingSnapshot()->targetPID, 5);
}

}  // namespace
}  // namespace clikora
