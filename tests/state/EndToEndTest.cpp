// The settings store driving the real input service on the simulated window server: what a user
// sees when a double click of a debounced button is swallowed.
#include <gtest/gtest.h>

#include "fakes/RecordingAnalytics.h"
#include "fakes/RecordingUserDefaults.h"
#include "input/MouseInterceptor.h"
#include "input/SmoothScrollEngine.h"
#include "platform/Console.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/VirtualClock.h"
#include "state/AppState.h"
#include "support/JsonCoding.h"

namespace clikora::testing {
namespace {

using platform::EventType;

class EndToEndTest : public ::testing::Test {
protected:
    static platform::Event click(EventType type) {
        platform::Event event(type);
        event.setIntegerValue(platform::EventField::buttonNumber, 0);
        return event;
    }
    std::vector<EventType> deliveredTypes() const {
        std::vector<EventType> types;
        for (const auto& d : server.deliveredEvents()) types.push_back(d.event.type());
        return types;
    }
    std::optional<MouseActivityStats> storedStats() const {
        auto value = defaults.object("mouseActivityStats");
        if (!value || !value->isData()) return std::nullopt;
        const auto& data = *value->asData();
        return json::decode<MouseActivityStats>(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }

    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop{clock};
    platform::sim::SimWindowServer server{loop, clock};
    SmoothScrollEngine engine{server, clock};
    RecordingAnalytics analytics;
    platform::RecordingConsole console;
    MouseInterceptor interceptor{server, loop, engine, analytics, clock, console};
    RecordingUserDefaults defaults;
    platform::sim::SimAccessibility accessibility{true};
    platform::sim::SimLoginItem loginItem;
};

TEST_F(EndToEndTest, ADoubleClickOfADebouncedButtonIsSwallowedAndCountedInTheStoredStatistics) {
    AppState state(AppStateDependencies{defaults, loop, interceptor, analytics, accessibility,
                                        loginItem, console, nullptr});
    state.targetedButtons.set({TargetButton{1, 0, 200}});
    state.fixDoubleClicksEnabled.set(true);
    EXPECT_TRUE(state.isActivated.get());
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Event tap started for 1 buttons"});

    server.inject(click(EventType::leftMouseDown));
    server.inject(click(EventType::leftMouseUp));
    clock.advance(0.125);                            // a binary fraction, so the gap is exact
    server.inject(click(EventType::leftMouseDown));  // 125 ms later: held back
    server.inject(click(EventType::leftMouseUp));    // ... and swallowed with its release
    clock.settle();

    EXPECT_EQ(deliveredTypes(),
              (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp}));
    EXPECT_EQ(console.lines().back(), "Double click prevented! Button: 0, Delta: 125ms");
    const auto& stats = state.mouseActivityStats.get();
    EXPECT_EQ(stats.protectedClicks, 1);
    EXPECT_EQ(stats.preventedDoubleClicks, 1);
    EXPECT_EQ(stats.leftClicks, 2);
    ASSERT_EQ(stats.logs.size(), 2u);
    EXPECT_EQ(stats.logs.front().kind, MouseActivityKind::preventedDoubleClick);
    EXPECT_EQ(stats.logs.front().gapMs, std::optional<std::int64_t>(125));
    EXPECT_EQ(storedStats(), stats);
    EXPECT_EQ(analytics.eventNames(), std::vector<std::string>{"fix_enabled"});

    // Switching the feature off removes the tap: the next quick click passes untouched.
    state.fixDoubleClicksEnabled.set(false);
    EXPECT_EQ(console.lines().back(), "Event tap stopped");
    server.inject(click(EventType::leftMouseDown));
    server.inject(click(EventType::leftMouseUp));
    EXPECT_EQ(deliveredTypes().size(), 4u);
    EXPECT_FALSE(state.isActivated.get());
}

}  // namespace
}  // namespace clikora::testing
