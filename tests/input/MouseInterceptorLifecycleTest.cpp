#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MouseInterceptorTestSupport.h"

namespace clikora {
namespace {

using platform::EventMask;
using platform::eventMaskBit;
using platform::EventType;
using platform::TapLocation;
using platform::TapOptions;
using platform::TapPlacement;
using testing::InterceptorWorld;
using testing::TapRecord;

EventMask bits(std::initializer_list<std::uint32_t> types) {
    EventMask mask = 0;
    for (auto type : types) mask |= eventMaskBit(static_cast<EventType>(type));
    return mask;
}

TargetButton target(std::uint32_t typeRaw, std::optional<std::int64_t> number,
                    std::int64_t delayMs = 200) {
    return TargetButton{typeRaw, number, delayMs};
}

const char* const kTapFailure =
    "Failed to create event tap. Make sure Accessibility permissions are granted.";

// Which taps a configuration builds, where and for what.
TEST(MouseInterceptorLifecycleTest, TapsAndMasksPerConfiguration) {
    struct Expected {
        TapLocation location;
        TapPlacement placement;
        EventMask mask;
    };
    struct Case {
        std::string name;
        InputConfiguration configuration;
        std::vector<Expected> taps;
    };
    const auto hidHead = [](EventMask mask) {
        return Expected{TapLocation::hid, TapPlacement::headInsert, mask};
    };
    const auto sessionTail = [](EventMask mask) {
        return Expected{TapLocation::annotatedSession, TapPlacement::tailAppend, mask};
    };
    const std::vector<Case> cases = {
        {"left button", {.buttons = {target(1, 0)}}, {hidHead(bits({1, 2, 6}))}},
        {"right and a side button",
         {.buttons = {target(3, 1), target(25, 3)}},
         {hidHead(bits({3, 4, 7, 25, 26, 27}))}},
        {"Safari navigation alone",
         {.buttons = {}, .safariNavigationEnabled = true},
         {hidHead(bits({25, 26}))}},
        {"zoom alone",
         {.buttons = {}, .cmdScrollZoomEnabled = true},
         {sessionTail(bits({22, 12}))}},
        {"horizontal scrolling alone",
         {.buttons = {}, .shiftHorizontalScrollEnabled = true},
         {sessionTail(bits({22}))}},
        {"smooth scrolling alone",
         {.buttons = {}, .smoothScrollEnabled = true},
         {sessionTail(bits({22}))}},
        {"a button of another type adds only its own type",
         {.buttons = {target(22, std::nullopt)}},
         {hidHead(bits({22}))}},
        {"a button of a type beyond the mask adds nothing", {.buttons = {target(70, 0)}}, {}},
        {"everything off", {}, {}},
        {"buttons and scrolling",
         {.buttons = {target(1, 0)}, .cmdScrollZoomEnabled = true, .smoothScrollEnabled = true},
         {hidHead(bits({1, 2, 6})), sessionTail(bits({22, 12}))}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptorWorld world;
        world.interceptor.start(c.configuration);
        const auto live = world.services.liveTaps();
        ASSERT_EQ(live.size(), c.taps.size());
        for (std::size_t i = 0; i < live.size(); ++i) {
            EXPECT_EQ(live[i]->location, c.taps[i].location);
            EXPECT_EQ(live[i]->placement, c.taps[i].placement);
            EXPECT_EQ(live[i]->options, TapOptions::filter);
            EXPECT_EQ(live[i]->mask, c.taps[i].mask);
            EXPECT_TRUE(live[i]->tap->isEnabled());
        }
        const std::vector<std::string> started{
            "Event tap started for " + std::to_string(c.configuration.buttons.size()) + " buttons"};
        EXPECT_EQ(world.console.lines(), c.taps.empty() ? std::vector<std::string>{} : started);
    }
}

// A repeated start rebuilds the taps only when what they were built for changed; a rebuild
// forgets press times and held presses, other changes take effect without one.
TEST(MouseInterceptorLifecycleTest, RebuildOnlyForWhatTheTapsDependOn) {
    const InputConfiguration base{
        .buttons = {target(1, 0, 200), target(25, 3, 300)},
        .cmdScrollZoomEnabled = true,
        .shiftHorizontalScrollEnabled = true,
        .safariNavigationEnabled = true,
        .smoothScrollEnabled = true,
    };
    struct Case {
        std::string name;
        std::function<void(InputConfiguration&)> change;
        bool rebuilds;
    };
    const std::vector<Case> cases = {
        {"the same values", [](InputConfiguration&) {}, false},
        {"one button's delay", [](InputConfiguration& c) { c.buttons[1].debounceTimeMs = 310; },
         true},
        {"the order of the buttons",
         [](InputConfiguration& c) { std::swap(c.buttons[0], c.buttons[1]); }, true},
        {"one more button", [](InputConfiguration& c) { c.buttons.push_back(target(3, 1)); }, true},
        {"zoom off", [](InputConfiguration& c) { c.cmdScrollZoomEnabled = false; }, true},
        {"zoom shortcut",
         [](InputConfiguration& c) { c.cmdScrollZoomShortcutFlags = MouseInterceptor::optionFlag; },
         true},
        {"horizontal scrolling off",
         [](InputConfiguration& c) { c.shiftHorizontalScrollEnabled = false; }, true},
        {"horizontal shortcut",
         [](InputConfiguration& c) {
             c.horizontalScrollShortcutFlags = MouseInterceptor::controlFlag;
         },
         true},
        {"Safari navigation off", [](InputConfiguration& c) { c.safariNavigationEnabled = false; },
         true},
        {"smooth scrolling off", [](InputConfiguration& c) { c.smoothScrollEnabled = false; },
         true},
        {"zoom sensitivity", [](InputConfiguration& c) { c.cmdScrollZoomSensitivity = 0.026; },
         false},
        {"wheel only", [](InputConfiguration& c) { c.mouseWheelOnly = false; }, false},
        {"horizontal speed", [](InputConfiguration& c) { c.shiftHorizontalScrollSpeed = 150; },
         false},
        {"smooth-scroll speed", [](InputConfiguration& c) { c.smoothScrollSpeed = 70; }, false},
        {"smoothness", [](InputConfiguration& c) { c.smoothScrollSmoothness = 0.05; }, false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptorWorld world;
        world.interceptor.start(base);
        world.inject(InterceptorWorld::mouse(EventType::leftMouseDown, 0));
        world.inject(InterceptorWorld::mouse(EventType::leftMouseUp, 0));
        world.clock.advance(0.125);
        world.inject(InterceptorWorld::mouse(EventType::leftMouseDown, 0));  // held
        const auto tapsBefore = world.services.taps.size();
        world.console.clear();

        InputConfiguration changed = base;
        c.change(changed);
        world.interceptor.start(changed);
        world.inject(InterceptorWorld::mouse(EventType::leftMouseUp, 0));

        if (c.rebuilds) {
            EXPECT_GT(world.services.taps.size(), tapsBefore);
            const auto lines = world.console.lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), "Event tap stopped");
            EXPECT_EQ(lines.back(), "Event tap started for " +
                                        std::to_string(changed.buttons.size()) + " buttons");
            // The held press was dropped unreported; its release passes.
            EXPECT_EQ(world.reports.size(), 1u);
            EXPECT_EQ(world.server.deliveredEvents().size(), 3u);
        } else {
            EXPECT_EQ(world.services.taps.size(), tapsBefore);
            EXPECT_TRUE(world.console.lines().size() == 1 &&
                        world.console.lines()[0].starts_with("Double click prevented!"))
                << ::testing::PrintToString(world.console.lines());
            ASSERT_EQ(world.reports.size(), 2u);
            EXPECT_EQ(world.reports[1].kind, MouseActivityKind::preventedDoubleClick);
            EXPECT_EQ(world.server.deliveredEvents().size(), 2u);
        }
    }
}

// A start after a failed creation tries again; a start while the taps exist does not.
TEST(MouseInterceptorLifecycleTest, RefusedTapIsReportedAndRetriedAtTheNextStart) {
    InterceptorWorld world;
    world.services.refused = {TapLocation::hid};
    const InputConfiguration configuration{.buttons = {target(1, 0)}};
    world.interceptor.start(configuration);

    EXPECT_TRUE(world.services.liveTaps().empty());
    EXPECT_EQ(world.console.lines(), std::vector<std::string>{kTapFailure});
    const auto exceptions = world.analytics.exceptions();
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].type, "EventTapError");
    EXPECT_EQ(exceptions[0].value, kTapFailure);
    EXPECT_EQ(exceptions[0].properties,
              (AnalyticsProperties{{"context", "event_tap"}, {"tap_location", "hid"}}));
    EXPECT_EQ(exceptions[0].level, PostHogExceptionLevel::error);
    EXPECT_TRUE(exceptions[0].handled);

    // Nothing is intercepted meanwhile.
    world.inject(InterceptorWorld::mouse(EventType::leftMouseDown, 0));
    EXPECT_TRUE(world.reports.empty());

    world.services.refused.clear();
    world.interceptor.start(configuration);
    EXPECT_EQ(world.services.liveTaps().size(), 1u);
    EXPECT_EQ(world.console.lines().back(), "Event tap started for 1 buttons");
}

// When the scroll tap is refused the click tap made just before is removed again.
TEST(MouseInterceptorLifecycleTest, RefusedScrollTapRemovesTheClickTap) {
    InterceptorWorld world;
    world.services.refused = {TapLocation::annotatedSession};
    world.interceptor.start({.buttons = {target(1, 0)}, .smoothScrollEnabled = true});

    EXPECT_TRUE(world.services.liveTaps().empty());
    EXPECT_EQ(world.console.lines(), (std::vector<std::string>{kTapFailure, "Event tap stopped"}));
    ASSERT_EQ(world.analytics.exceptions().size(), 1u);
    EXPECT_EQ(world.analytics.exceptions()[0].properties["tap_location"], "annotatedSession");
}

// A tap without a run-loop source is dropped without a word; the next start tries again.
TEST(MouseInterceptorLifecycleTest, MissingRunLoopSourceFailsSilently) {
    InterceptorWorld world;
    world.server.setFailsRunLoopSourceCreation(true);
    const InputConfiguration configuration{.buttons = {target(1, 0)}};
    world.interceptor.start(configuration);

    EXPECT_TRUE(world.services.liveTaps().empty());
    EXPECT_TRUE(world.console.lines().empty());
    EXPECT_TRUE(world.analytics.exceptions().empty());

    world.server.setFailsRunLoopSourceCreation(false);
    world.interceptor.start(configuration);
    EXPECT_EQ(world.services.liveTaps().size(), 1u);
}

TEST(MouseInterceptorLifecycleTest, StopRemovesTapsAndTheNextStartRebuilds) {
    InterceptorWorld world;
    const InputConfiguration configuration{.buttons = {target(1, 0)}, .smoothScrollEnabled = true};
    world.interceptor.start(configuration);
    world.inject(InterceptorWorld::mouse(EventType::leftMouseDown, 0));
    world.clock.advance(0.125);
    world.inject(InterceptorWorld::mouse(EventType::leftMouseDown, 0));  // held
    world.console.clear();

    world.interceptor.stop();
    EXPECT_TRUE(world.services.liveTaps().empty());
    EXPECT_EQ(world.console.lines(),
              (std::vector<std::string>{"Event tap stopped", "Event tap stopped"}));
    // The held press is gone without a report, and nothing is intercepted any more.
    world.inject(InterceptorWorld::mouse(EventType::leftMouseUp, 0));
    world.inject(InterceptorWorld::mouse(EventType::leftMouseDown, 0));
    EXPECT_EQ(world.reports.size(), 1u);
    EXPECT_EQ(world.server.deliveredEvents().size(), 3u);

    // Idle: stopping again prints nothing.
    world.console.clear();
    world.interceptor.stop();
    world.interceptor.stop();
    EXPECT_TRUE(world.console.lines().empty());

    world.interceptor.start(configuration);
    EXPECT_EQ(world.services.liveTaps().size(), 2u);
    EXPECT_EQ(world.console.lines(), std::vector<std::string>{"Event tap started for 1 buttons"});
}

// The system disables a slow tap; the dispatcher stops the smooth glide and turns both taps on
// again. The recording tap is left as the system left it.
TEST(MouseInterceptorLifecycleTest, DisabledTapsAreEnabledAgain) {
    for (const EventType reason :
         {EventType::tapDisabledByTimeout, EventType::tapDisabledByUserInput}) {
        SCOPED_TRACE(platform::raw(reason));
        InterceptorWorld world;
        world.interceptor.start({.buttons = {target(1, 0)}, .smoothScrollEnabled = true});
        world.interceptor.startDetection([](auto, auto, auto) {});
        // Oldest first: the click tap, the scroll tap, the recording tap.
        const auto live = world.services.liveTaps();
        ASSERT_EQ(live.size(), 3u);
        const auto& click = live[0];
        const auto& scroll = live[1];
        const auto& detection = live[2];
        ASSERT_EQ(detection->options, TapOptions::listenOnly);

        world.inject(InterceptorWorld::wheel(10));  // a glide begins
        ASSERT_TRUE(world.server.manualFrameClock()->isRunning());

        scroll->tap->disable();
        world.server.disableTap(*click->tap, reason);
        world.clock.settle();
        EXPECT_TRUE(click->tap->isEnabled());
        EXPECT_TRUE(scroll->tap->isEnabled());
        EXPECT_FALSE(world.server.manualFrameClock()->isRunning());

        world.server.disableTap(*detection->tap, reason);
        world.clock.settle();
        EXPECT_FALSE(detection->tap->isEnabled());
    }
}

TEST(MouseInterceptorLifecycleTest, SharedInstanceIsTheInstalledOneUntilItGoes) {
    auto world = std::make_unique<InterceptorWorld>();
    MouseInterceptor::setShared(&world->interceptor);
    EXPECT_EQ(&MouseInterceptor::shared(), &world->interceptor);
    world.reset();
    EXPECT_DEATH(MouseInterceptor::shared(), "before the application installed it");
}

}  // namespace
}  // namespace clikora
