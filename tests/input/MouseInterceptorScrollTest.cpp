#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "MouseInterceptorTestSupport.h"

namespace clikora {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;
using testing::InterceptorWorld;

constexpr std::uint64_t kShift = MouseInterceptor::shiftFlag;
constexpr std::uint64_t kCommandFlag = MouseInterceptor::commandFlag;
constexpr std::uint64_t kCapsLock = 0x10000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

Event scroll(double point, double fixed, std::int64_t line, std::uint64_t flags) {
    Event event(EventType::scrollWheel);
    if (point != 0) event.setDoubleValue(EventField::scrollPointDeltaAxis1, point);
    if (fixed != 0) event.setDoubleValue(EventField::scrollFixedPtDeltaAxis1, fixed);
    if (line != 0) event.setIntegerValue(EventField::scrollDeltaAxis1, line);
    event.setFlags(flags);
    return event;
}

InputConfiguration horizontal(double speed, bool smooth = false) {
    return {.buttons = {},
            .shiftHorizontalScrollEnabled = true,
            .shiftHorizontalScrollSpeed = speed,
            .smoothScrollEnabled = smooth};
}

// The one event that reached the application.
Event onlyDelivered(const InterceptorWorld& world) {
    const auto delivered = world.server.deliveredEvents();
    EXPECT_EQ(delivered.size(), 1u);
    return delivered.empty() ? Event{} : delivered[0].event;
}

// A vertical wheel scroll with the shortcut held becomes a horizontal one, scaled by the speed
// on the smooth-scroll scale (50 is one to one); the line delta is rounded half away from zero
// but never to 0, and saturates where a stored speed is absurd.
TEST(MouseInterceptorScrollTest, HorizontalConversion) {
    struct Case {
        std::string name;
        double speed;
        double point;
        double fixed;
        std::int64_t line;
        double point2;
        double fixed2;
        std::int64_t line2;
    };
    const std::vector<Case> cases = {
        {"medium speed is one to one", 50, 10, 1, 1, 10, 1, 1},
        {"1 line at 0.3", 15, 0, 0, 1, 0, 0, 1},
        {"-1 line at 0.3", 15, 0, 0, -1, 0, 0, -1},
        {"2 lines at 0.25", 12.5, 0, 0, 2, 0, 0, 1},
        {"3 lines at 0.5 round half away from zero", 25, 0, 0, 3, 0, 0, 2},
        {"-3 lines at 0.5", 25, 0, 0, -3, 0, 0, -2},
        {"4 lines at 1.0", 50, 0, 0, 4, 0, 0, 4},
        {"speed 150 triples", 150, 10, 1, 1, 30, 3, 3},
        {"speed 0 is floored at 0.01", 0, 10, 0, 1, 0.1, 0, 1},
        {"speed 1 gives 0.02", 1, 10, 0, 0, 0.2, 0, 0},
        {"a huge stored speed saturates the line delta", 1e300, 10, 0, 5, 2e299, 0, kMax},
        {"and the same downwards", 1e300, 0, 0, -5, 0, 0, kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptorWorld world;
        world.interceptor.start(horizontal(c.speed));
        Event event = scroll(c.point, c.fixed, c.line, kShift);
        event.setLocation({3, 4});
        world.inject(event);

        const Event out = onlyDelivered(world);
        EXPECT_DOUBLE_EQ(out.doubleValue(EventField::scrollPointDeltaAxis2), c.point2);
        EXPECT_DOUBLE_EQ(out.doubleValue(EventField::scrollFixedPtDeltaAxis2), c.fixed2);
        EXPECT_EQ(out.integerValue(EventField::scrollDeltaAxis2), c.line2);
        EXPECT_EQ(out.doubleValue(EventField::scrollPointDeltaAxis1), 0.0);
        EXPECT_EQ(out.doubleValue(EventField::scrollFixedPtDeltaAxis1), 0.0);
        EXPECT_EQ(out.integerValue(EventField::scrollDeltaAxis1), 0);
        EXPECT_EQ(out.flags(), 0u);
        EXPECT_EQ(out.location(), (platform::Point{3, 4}));
    }
}

// Horizontal values the event already carried are overwritten, and the modifiers other than the
// shortcut's stay.
TEST(MouseInterceptorScrollTest, ConversionOverwritesAndKeepsOtherModifiers) {
    InterceptorWorld world;
    world.interceptor.start(horizontal(50));
    Event event = scroll(10, 0, 1, kShift | kCapsLock);
    event.setDoubleValue(EventField::scrollPointDeltaAxis2, 7);
    event.setIntegerValue(EventField::scrollDeltaAxis2, 3);
    world.inject(event);

    const Event out = onlyDelivered(world);
    EXPECT_EQ(out.doubleValue(EventField::scrollPointDeltaAxis2), 10.0);
    EXPECT_EQ(out.integerValue(EventField::scrollDeltaAxis2), 1);
    EXPECT_EQ(out.flags(), kCapsLock);
}

// What is left alone: the wrong modifiers, no vertical delta, a trackpad scroll.
TEST(MouseInterceptorScrollTest, EventsThatAreNotConverted) {
    Event trackpad = scroll(10, 0, 1, kShift);
    trackpad.setDoubleValue(EventField::scrollMomentumPhase, 1);
    Event sideways = scroll(0, 0, 0, kShift);
    sideways.setDoubleValue(EventField::scrollPointDeltaAxis2, 10);
    struct Case {
        std::string name;
        Event event;
    };
    const std::vector<Case> cases = {
        {"Shift and Command", scroll(10, 0, 1, kShift | kCommandFlag)},
        {"no modifier", scroll(10, 0, 1, 0)},
        {"a purely horizontal scroll", sideways},
        {"a trackpad scroll", trackpad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptorWorld world;
        InputConfiguration configuration = horizontal(150);
        configuration.mouseWheelOnly = false;  // so that a trackpad scroll gets this far
        world.interceptor.start(configuration);
        world.inject(c.event);
        const Event out = onlyDelivered(world);
        EXPECT_EQ(out.doubleValue(EventField::scrollPointDeltaAxis1),
                  c.event.doubleValue(EventField::scrollPointDeltaAxis1));
        EXPECT_EQ(out.doubleValue(EventField::scrollPointDeltaAxis2),
                  c.event.doubleValue(EventField::scrollPointDeltaAxis2));
        EXPECT_EQ(out.flags(), c.event.flags());
    }
}

// A new speed takes effect at the next event, without new taps.
TEST(MouseInterceptorScrollTest, SpeedChangeAppliesAtTheNextEvent) {
    InterceptorWorld world;
    world.interceptor.start(horizontal(50));
    world.inject(scroll(10, 0, 0, kShift));
    const auto taps = world.services.taps.size();
    world.interceptor.start(horizontal(100));
    world.inject(scroll(10, 0, 0, kShift));

    EXPECT_EQ(world.services.taps.size(), taps);
    const auto delivered = world.server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].event.doubleValue(EventField::scrollPointDeltaAxis2), 20.0);
}

// With smooth scrolling on, the horizontal copy goes to the engine at the horizontal speed and
// the smoothness; the engine glides sideways.
TEST(MouseInterceptorScrollTest, SmoothHorizontalScrollingUsesTheHorizontalSpeed) {
    InterceptorWorld world;
    InputConfiguration configuration = horizontal(26, true);
    configuration.smoothScrollSpeed = 65;
    configuration.smoothScrollSmoothness = 0.25;
    world.interceptor.start(configuration);
    world.inject(scroll(40, 0, 0, kShift));

    const auto delivered = world.server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 1u);  // the opening boundary event only
    EXPECT_TRUE(world.engine.isSyntheticSmoothEvent(delivered[0].event));
    const auto motion = world.engine.motionState();
    EXPECT_DOUBLE_EQ(motion.speed, 2.0);
    EXPECT_DOUBLE_EQ(motion.durationTransition, 0.25);
    EXPECT_DOUBLE_EQ(motion.buffer.x, 80.0);
    EXPECT_EQ(motion.buffer.y, 0.0);
}

// When the engine will not take the copy (here: no application to deliver to), the event is
// converted directly.
TEST(MouseInterceptorScrollTest, HorizontalFallsBackToDirectConversionWhenEngineRefuses) {
    InterceptorWorld world;
    world.server.setFrontmostApplication(0, std::nullopt);
    world.interceptor.start(horizontal(100, true));
    world.inject(scroll(10, 0, 0, kShift));
    EXPECT_EQ(onlyDelivered(world).doubleValue(EventField::scrollPointDeltaAxis2), 20.0);
}

TEST(MouseInterceptorScrollTest, SmoothScrollingHandsWheelEventsToTheEngine) {
    InterceptorWorld world;
    world.interceptor.start({.buttons = {},
                             .smoothScrollEnabled = true,
                             .smoothScrollSpeed = 65,
                             .smoothScrollSmoothness = 0.1});
    world.inject(scroll(40, 0, 0, 0));

    const auto delivered = world.server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(world.engine.isSyntheticSmoothEvent(delivered[0].event));
    const auto motion = world.engine.motionState();
    EXPECT_DOUBLE_EQ(motion.speed, 5.0);
    EXPECT_DOUBLE_EQ(motion.durationTransition, 0.1);
    EXPECT_DOUBLE_EQ(motion.buffer.y, 200.0);

    // New values without a rebuild reach the engine with the next notch.
    world.interceptor.start({.buttons = {},
                             .smoothScrollEnabled = true,
                             .smoothScrollSpeed = 26,
                             .smoothScrollSmoothness = 0.2});
    world.inject(scroll(40, 0, 0, 0));
    EXPECT_DOUBLE_EQ(world.engine.motionState().speed, 2.0);
    EXPECT_DOUBLE_EQ(world.engine.motionState().durationTransition, 0.2);
}

// The engine's own events are never fed back to it.
TEST(MouseInterceptorScrollTest, SyntheticEventsPassUntouched) {
    InterceptorWorld world;
    world.interceptor.start({.buttons = {}, .smoothScrollEnabled = true});
    Event synthetic = scroll(40, 0, 0, 0);
    synthetic.setIntegerValue(EventField::sourceUserData,
                              SmoothScrollEngine::syntheticSmoothEventMarker);
    world.inject(synthetic);
    EXPECT_EQ(onlyDelivered(world).doubleValue(EventField::scrollPointDeltaAxis1), 40.0);
    EXPECT_EQ(world.engine.motionState().phase, SmoothScrollPhase::idle);
}

// In wheel-only mode a trackpad scroll passes and ends the glide; otherwise it is offered to the
// engine, which has its own rules for it, and the glide goes on.
TEST(MouseInterceptorScrollTest, TrackpadScrollAndTheWheelOnlySwitch) {
    for (const bool wheelOnly : {true, false}) {
        SCOPED_TRACE(wheelOnly);
        InterceptorWorld world;
        world.interceptor.start(
            {.buttons = {}, .mouseWheelOnly = wheelOnly, .smoothScrollEnabled = true});
        world.inject(scroll(40, 0, 0, 0));
        ASSERT_TRUE(world.server.manualFrameClock()->isRunning());
        world.server.clearRecords();

        Event trackpad = scroll(5, 0, 0, 0);
        trackpad.setDoubleValue(EventField::scrollPhase, 2);
        world.inject(trackpad);
        EXPECT_EQ(world.server.manualFrameClock()->isRunning(), !wheelOnly);
        bool trackpadDelivered = false;
        for (const auto& d : world.server.deliveredEvents()) {
            trackpadDelivered |= d.event.doubleValue(EventField::scrollPhase) == 2;
        }
        EXPECT_TRUE(trackpadDelivered);
    }
}

}  // namespace
}  // namespace clikora
