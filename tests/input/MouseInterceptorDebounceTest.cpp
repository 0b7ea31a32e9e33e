#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MouseInterceptorTestSupport.h"

namespace clikora {
namespace {

using platform::EventType;
using platform::sim::PostRoute;
using testing::InterceptorWorld;
using Button = MouseActivityButton;

constexpr auto kLeftDown = EventType::leftMouseDown;
constexpr auto kLeftUp = EventType::leftMouseUp;
constexpr auto kLeftDrag = EventType::leftMouseDragged;
constexpr auto kRightDown = EventType::rightMouseDown;
constexpr auto kRightUp = EventType::rightMouseUp;
constexpr auto kRightDrag = EventType::rightMouseDragged;
constexpr auto kOtherDown = EventType::otherMouseDown;
constexpr auto kOtherUp = EventType::otherMouseUp;
constexpr auto kOtherDrag = EventType::otherMouseDragged;

TargetButton target(EventType type, std::optional<std::int64_t> number, std::int64_t delayMs) {
    return TargetButton{platform::raw(type), number, delayMs};
}

MouseActivityEvent protectedClick(Button button, std::optional<std::int64_t> gap,
                                  std::int64_t delay) {
    return MouseActivityEvent::protectedClick(button, gap, delay);
}
MouseActivityEvent prevented(Button button, std::int64_t gap, std::int64_t delay) {
    return MouseActivityEvent::preventedDoubleClick(button, gap, delay);
}

// One event of the hardware, `at` seconds after the first. Times are binary fractions, so the
// wall clock holds them exactly and the gaps come out as written.
struct Step {
    double at;
    EventType type;
    std::int64_t button;
};

struct Delivery {
    EventType type;
    std::int64_t button;
    bool operator==(const Delivery&) const = default;
};

struct DebounceCase {
    std::string name;
    std::vector<TargetButton> buttons;
    std::vector<Step> steps;
    std::vector<Delivery> delivered;
    std::vector<MouseActivityEvent> reports;
    std::vector<std::string> lines;  // after the started line
    std::size_t reposted = 0;        // presses given back through the tap's proxy
};

class MouseInterceptorDebounceTest : public ::testing::Test {
protected:
    // Runs `steps` from the world's present, `at` counted from it.
    static void play(InterceptorWorld& world, const std::vector<Step>& steps) {
        double now = 0;
        for (const Step& step : steps) {
            world.clock.advance(step.at - now);
            now = step.at;
            world.inject(InterceptorWorld::mouse(step.type, step.button));
        }
    }

    static std::vector<Delivery> deliveries(const InterceptorWorld& world) {
        std::vector<Delivery> out;
        for (const auto& d : world.server.deliveredEvents()) {
            out.push_back(
                {d.event.type(), d.event.integerValue(platform::EventField::buttonNumber)});
        }
        return out;
    }

    static std::size_t throughProxy(const InterceptorWorld& world) {
        std::size_t count = 0;
        for (const auto& posted : world.server.postedEvents()) {
            count += posted.route == PostRoute::throughProxy;
        }
        return count;
    }
};

TEST_F(MouseInterceptorDebounceTest, Sequences) {
    const std::vector<DebounceCase> cases = {
        {"a press after the delay is accepted",
         {target(kLeftDown, 0, 200)},
         {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}, {0.25, kLeftDown, 0}, {0.3125, kLeftUp, 0}},
         {{kLeftDown, 0}, {kLeftUp, 0}, {kLeftDown, 0}, {kLeftUp, 0}},
         {protectedClick(Button::left, std::nullopt, 200), protectedClick(Button::left, 250, 200)},
         {}},
        {"an early press is held and swallowed with its release",
         {target(kLeftDown, 0, 200)},
         {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}, {0.125, kLeftDown, 0}, {0.1875, kLeftUp, 0}},
         {{kLeftDown, 0}, {kLeftUp, 0}},
         {protectedClick(Button::left, std::nullopt, 200), prevented(Button::left, 125, 200)},
         {"Double click prevented! Button: 0, Delta: 125ms"}},
        {"a left drag gives the held press back just ahead of it",
         {target(kLeftDown, 0, 200)},
         {{0, kLeftDown, 0},
          {0.0625, kLeftUp, 0},
          {0.125, kLeftDown, 0},
          {0.15625, kLeftDrag, 0},
          {0.1875, kLeftDrag, 0},
          {0.21875, kLeftUp, 0}},
         {{kLeftDown, 0},
          {kLeftUp, 0},
          {kLeftDown, 0},
          {kLeftDrag, 0},
          {kLeftDrag, 0},
          {kLeftUp, 0}},
         {protectedClick(Button::left, std::nullopt, 200), protectedClick(Button::left, 125, 200)},
         {},
         1},
        {"a right drag gives the held press back",
         {target(kRightDown, 1, 200)},
         {{0, kRightDown, 1},
          {0.0625, kRightUp, 1},
          {0.125, kRightDown, 1},
          {0.15625, kRightDrag, 1},
          {0.1875, kRightUp, 1}},
         {{kRightDown, 1}, {kRightUp, 1}, {kRightDown, 1}, {kRightDrag, 1}, {kRightUp, 1}},
         {protectedClick(Button::right, std::nullopt, 200),
          protectedClick(Button::right, 125, 200)},
         {},
         1},
        {"a middle drag gives the held press back",
         {target(kOtherDown, 2, 200)},
         {{0, kOtherDown, 2},
          {0.0625, kOtherUp, 2},
          {0.125, kOtherDown, 2},
          {0.15625, kOtherDrag, 2},
          {0.1875, kOtherUp, 2}},
         {{kOtherDown, 2}, {kOtherUp, 2}, {kOtherDown, 2}, {kOtherDrag, 2}, {kOtherUp, 2}},
         {protectedClick(Button::middle, std::nullopt, 200),
          protectedClick(Button::middle, 125, 200)},
         {},
         1},
        {"a side button's drags are swallowed and the press stays held until its release",
         {target(kOtherDown, 3, 200)},
         {{0, kOtherDown, 3},
          {0.0625, kOtherUp, 3},
          {0.125, kOtherDown, 3},
          {0.15625, kOtherDrag, 3},
          {0.1875, kOtherDrag, 3},
          {0.21875, kOtherUp, 3}},
         {{kOtherDown, 3}, {kOtherUp, 3}},
         {protectedClick(Button::side, std::nullopt, 200), prevented(Button::side, 125, 200)},
         {"Double click prevented! Button: 3, Delta: 125ms"}},
        {"a target without number takes every other button, and holds middle drags too",
         {target(kOtherDown, std::nullopt, 200)},
         {{0, kOtherDown, 2},
          {0.0625, kOtherUp, 2},
          {0.125, kOtherDown, 2},
          {0.15625, kOtherDrag, 2},
          {0.1875, kOtherUp, 2}},
         {{kOtherDown, 2}, {kOtherUp, 2}},
         {protectedClick(Button::middle, std::nullopt, 200), prevented(Button::middle, 125, 200)},
         {"Double click prevented! Button: 2, Delta: 125ms"}},
        {"a press exactly the delay after the last accepted one is accepted",
         {target(kLeftDown, 0, 250)},
         {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}, {0.25, kLeftDown, 0}},
         {{kLeftDown, 0}, {kLeftUp, 0}, {kLeftDown, 0}},
         {protectedClick(Button::left, std::nullopt, 250), protectedClick(Button::left, 250, 250)},
         {}},
        {"a press just inside the delay is held",
         {target(kLeftDown, 0, 250)},
         {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}, {0.2421875, kLeftDown, 0}, {0.25, kLeftUp, 0}},
         {{kLeftDown, 0}, {kLeftUp, 0}},
         {protectedClick(Button::left, std::nullopt, 250), prevented(Button::left, 242, 250)},
         {"Double click prevented! Button: 0, Delta: 242ms"}},
        {"of two matching targets the first in the list decides",
         {target(kOtherDown, 3, 100), target(kOtherDown, std::nullopt, 500)},
         {{0, kOtherDown, 3}, {0.0625, kOtherUp, 3}, {0.25, kOtherDown, 3}, {0.3125, kOtherUp, 3}},
         {{kOtherDown, 3}, {kOtherUp, 3}, {kOtherDown, 3}, {kOtherUp, 3}},
         {protectedClick(Button::side, std::nullopt, 100), protectedClick(Button::side, 250, 100)},
         {}},
        {"the same two targets the other way round",
         {target(kOtherDown, std::nullopt, 500), target(kOtherDown, 3, 100)},
         {{0, kOtherDown, 3}, {0.0625, kOtherUp, 3}, {0.25, kOtherDown, 3}, {0.3125, kOtherUp, 3}},
         {{kOtherDown, 3}, {kOtherUp, 3}},
         {protectedClick(Button::side, std::nullopt, 500), prevented(Button::side, 250, 500)},
         {"Double click prevented! Button: 3, Delta: 250ms"}},
        {"a prevented press does not move the time the delay is measured from",
         {target(kLeftDown, 0, 200)},
         {{0, kLeftDown, 0},
          {0.0625, kLeftUp, 0},
          {0.125, kLeftDown, 0},
          {0.1875, kLeftUp, 0},
          {0.21875, kLeftDown, 0},
          {0.25, kLeftUp, 0}},
         {{kLeftDown, 0}, {kLeftUp, 0}, {kLeftDown, 0}, {kLeftUp, 0}},
         {protectedClick(Button::left, std::nullopt, 200), prevented(Button::left, 125, 200),
          protectedClick(Button::left, 218, 200)},
         {"Double click prevented! Button: 0, Delta: 125ms"}},
        {"a newer early press replaces the held one without a report",
         {target(kLeftDown, 0, 200)},
         {{0, kLeftDown, 0},
          {0.0625, kLeftUp, 0},
          {0.125, kLeftDown, 0},
          {0.15625, kLeftDown, 0},
          {0.1875, kLeftUp, 0}},
         {{kLeftDown, 0}, {kLeftUp, 0}},
         {protectedClick(Button::left, std::nullopt, 200), prevented(Button::left, 156, 200)},
         {"Double click prevented! Button: 0, Delta: 156ms"}},
        {"each button number has its own history",
         {target(kLeftDown, 0, 200), target(kRightDown, 1, 200)},
         {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}, {0.125, kRightDown, 1}, {0.1875, kRightUp, 1}},
         {{kLeftDown, 0}, {kLeftUp, 0}, {kRightDown, 1}, {kRightUp, 1}},
         {protectedClick(Button::left, std::nullopt, 200),
          protectedClick(Button::right, std::nullopt, 200)},
         {}},
        {"presses of an untargeted number pass without a report",
         {target(kOtherDown, 3, 200)},
         {{0, kOtherDown, 4}, {0.0625, kOtherUp, 4}, {0.125, kOtherDown, 4}, {0.1875, kOtherUp, 4}},
         {{kOtherDown, 4}, {kOtherUp, 4}, {kOtherDown, 4}, {kOtherUp, 4}},
         {},
         {}},
    };

    for (const DebounceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = std::make_unique<InterceptorWorld>();
        InputConfiguration configuration;
        configuration.buttons = c.buttons;
        world->interceptor.start(configuration);
        play(*world, c.steps);

        EXPECT_EQ(deliveries(*world), c.delivered);
        EXPECT_EQ(world->reports, c.reports);
        std::vector<std::string> lines{"Event tap started for " + std::to_string(c.buttons.size()) +
                                       " buttons"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(world->console.lines(), lines);
        EXPECT_EQ(throughProxy(*world), c.reposted);
    }
}

// The re-posted press is the held copy, delivered right before the drag that freed it, and its
// time becomes the one the next delay is measured from.
TEST_F(MouseInterceptorDebounceTest, ReleasedPressIsTheHeldCopyAndCountsAsLastAccepted) {
    InterceptorWorld world;
    world.interceptor.start({.buttons = {target(kLeftDown, 0, 200)}});
    play(world, {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}});
    auto held = InterceptorWorld::mouse(kLeftDown, 0);
    held.setLocation({12, 34});
    world.clock.advance(0.0625);
    world.inject(held);  // 0.125: held
    world.clock.advance(0.03125);
    world.inject(InterceptorWorld::mouse(kLeftDrag, 0));  // 0.15625: gives it back
    world.inject(InterceptorWorld::mouse(kLeftUp, 0));
    world.clock.advance(0.15625);
    world.inject(InterceptorWorld::mouse(kLeftDown, 0));  // 0.3125: 187.5 ms after the held one

    const auto delivered = world.server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 5u);
    EXPECT_EQ(delivered[2].event.location(), (platform::Point{12, 34}));
    EXPECT_EQ(delivered[3].event.type(), kLeftDrag);
    ASSERT_EQ(world.reports.size(), 2u);
    EXPECT_EQ(world.reports.back(), protectedClick(Button::left, 125, 200));
    // The fifth press is held: 187 ms after the re-posted press, not 312 ms after the first.
    world.inject(InterceptorWorld::mouse(kLeftUp, 0));
    EXPECT_EQ(world.reports.back(), prevented(Button::left, 187, 200));
}

// A wall clock set back must not lock the button out: the next press starts afresh, without
// a gap, and debouncing goes on from it.
TEST_F(MouseInterceptorDebounceTest, ClockSetBackStartsAfresh) {
    InterceptorWorld world;
    world.interceptor.start({.buttons = {target(kLeftDown, 0, 200)}});
    play(world, {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}});
    world.clock.shiftWallClock(-3600);
    play(world,
         {{0.0625, kLeftDown, 0}, {0.125, kLeftUp, 0}, {0.1875, kLeftDown, 0}, {0.25, kLeftUp, 0}});

    EXPECT_EQ(world.reports,
              (std::vector<MouseActivityEvent>{protectedClick(Button::left, std::nullopt, 200),
                                               protectedClick(Button::left, std::nullopt, 200),
                                               prevented(Button::left, 125, 200)}));
    EXPECT_EQ(world.server.deliveredEvents().size(), 4u);
}

// A press that cannot be copied cannot be held: it is swallowed and reported at once, and its
// release finds nothing held and passes.
TEST_F(MouseInterceptorDebounceTest, EarlyPressThatCannotBeCopiedIsPreventedAtOnce) {
    InterceptorWorld world;
    world.interceptor.start({.buttons = {target(kOtherDown, 3, 200)}});
    play(world, {{0, kOtherDown, 3}, {0.0625, kOtherUp, 3}});
    world.server.setFailsEventCopy(true);
    world.clock.advance(0.0625);
    world.inject(InterceptorWorld::mouse(kOtherDown, 3));

    EXPECT_EQ(world.reports.back(), prevented(Button::side, 125, 200));
    EXPECT_EQ(world.console.lines().back(), "Double click prevented! Button: 3, Delta: 125ms");

    world.inject(InterceptorWorld::mouse(kOtherUp, 3));
    const auto delivered = world.server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[2].event.type(), kOtherUp);
    EXPECT_EQ(world.reports.size(), 2u);
}

// Without an activity handler the debounce works the same; only the reports are missing.
TEST_F(MouseInterceptorDebounceTest, WorksWithoutActivityHandler) {
    InterceptorWorld world;
    world.interceptor.setActivityHandler(nullptr);
    world.interceptor.start({.buttons = {target(kLeftDown, 0, 200)}});
    play(world,
         {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}, {0.125, kLeftDown, 0}, {0.1875, kLeftUp, 0}});

    EXPECT_EQ(world.server.deliveredEvents().size(), 2u);
    EXPECT_TRUE(world.reports.empty());
    EXPECT_EQ(world.console.lines().back(), "Double click prevented! Button: 0, Delta: 125ms");
}

// A rebuild forgets press times and held presses: the first press after it is accepted without
// a gap, and a release whose press was held passes.
TEST_F(MouseInterceptorDebounceTest, RebuildForgetsHistoryAndHeldPresses) {
    InterceptorWorld world;
    world.interceptor.start({.buttons = {target(kLeftDown, 0, 200)}});
    play(world, {{0, kLeftDown, 0}, {0.0625, kLeftUp, 0}, {0.125, kLeftDown, 0}});
    world.interceptor.start({.buttons = {target(kLeftDown, 0, 210)}});
    play(world, {{0, kLeftUp, 0}, {0.03125, kLeftDown, 0}});

    EXPECT_EQ(world.reports,
              (std::vector<MouseActivityEvent>{protectedClick(Button::left, std::nullopt, 200),
                                               protectedClick(Button::left, std::nullopt, 210)}));
    std::vector<EventType> types;
    for (const auto& d : world.server.deliveredEvents()) types.push_back(d.event.type());
    EXPECT_EQ(types, (std::vector<EventType>{kLeftDown, kLeftUp, kLeftUp, kLeftDown}));
}

// A target without a button number matches every number an event carries; the interceptor
// remembers press times for 32 numbers at most, forgetting the one pressed longest ago.
TEST_F(MouseInterceptorDebounceTest, ALegacyTargetRemembersABoundedNumberOfButtons) {
    InterceptorWorld world;
    world.interceptor.start({.buttons = {target(kOtherDown, std::nullopt, 200)}});
    std::vector<Step> steps;
    for (std::int64_t n : {std::int64_t{3}, std::int64_t{4}}) {
        steps.push_back({0, kOtherDown, n});
        steps.push_back({0, kOtherUp, n});
    }
    for (std::int64_t n = 1000; n < 1031; ++n) {  // 31 more numbers: 33 in all
        steps.push_back({0, kOtherDown, n});
        steps.push_back({0, kOtherUp, n});
    }
    for (std::int64_t n : {std::int64_t{4}, std::int64_t{1030}, std::int64_t{3}}) {
        steps.push_back({0.0625, kOtherDown, n});
        steps.push_back({0.0625, kOtherUp, n});
    }
    play(world, steps);

    // 3 was forgotten and starts afresh; 4 and 1030 are still remembered and debounced.
    const auto delivered = deliveries(world);
    ASSERT_EQ(delivered.size(), 33u * 2 + 2);
    EXPECT_EQ(delivered[delivered.size() - 2], (Delivery{kOtherDown, 3}));
    EXPECT_EQ(delivered.back(), (Delivery{kOtherUp, 3}));
    const auto& lines = world.console.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Double click prevented! Button: 4, Delta: 62ms");
    EXPECT_EQ(lines.back(), "Double click prevented! Button: 1030, Delta: 62ms");
}

}  // namespace
}  // namespace clikora
