#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MouseInterceptorTestSupport.h"

namespace clikora {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::sim::PostRoute;
using testing::InterceptorWorld;

constexpr std::uint64_t kCommand = MouseInterceptor::commandFlag;
constexpr std::int64_t kBegan = 1;
constexpr std::int64_t kChanged = 2;
constexpr std::int64_t kEnded = 4;

// What reached applications apart from the zoom gestures themselves.
std::size_t deliveredOtherThanGestures(const InterceptorWorld& world) {
    std::size_t n = 0;
    for (const auto& d : world.server.deliveredEvents()) n += d.event.type() != EventType::gesture;
    return n;
}

struct Gesture {
    std::int64_t phase;
    double magnification;
    double time;  // absolute seconds
};

class MouseInterceptorZoomTest : public ::testing::Test, public InterceptorWorld {
protected:
    void SetUp() override {
        interceptor.start({.buttons = {}, .cmdScrollZoomEnabled = true});
        server.setModifierFlags(kCommand);
    }

    // Zoom events posted so far, each checked to be a zoom gesture posted at the HID level.
    std::vector<Gesture> gestures() const {
        std::vector<Gesture> out;
        for (const auto& posted : server.postedEvents()) {
            if (posted.event.type() != EventType::gesture) continue;
            EXPECT_EQ(posted.route, PostRoute::hidLevel);
            EXPECT_EQ(posted.event.integerValue(EventField::gestureHidType), 8);
            out.push_back({posted.event.integerValue(EventField::gesturePhase),
                           posted.event.doubleValue(EventField::gestureZoomValue), posted.time});
        }
        return out;
    }
    std::vector<std::int64_t> phases() const {
        std::vector<std::int64_t> out;
        for (const auto& g : gestures()) out.push_back(g.phase);
        return out;
    }
    std::size_t count(std::int64_t phase) const {
        std::size_t n = 0;
        for (const auto& g : gestures()) n += g.phase == phase;
        return n;
    }
    double changedSum(std::size_t from = 0) const {
        double sum = 0;
        std::size_t index = 0;
        for (const auto& g : gestures()) {
            if (g.phase != kChanged) continue;
            if (index++ >= from) sum += g.magnification;
        }
        return sum;
    }
};

// One notch of 10 points at sensitivity 0.017: the first step goes out with the notch, the
// timer pays out the rest at 120 Hz, and the gesture ends once the remainder is too small and
// 0.14 s have passed.
TEST_F(MouseInterceptorZoomTest, OneNotchFromBeganToEnded) {
    inject(wheel(10));
    auto first = gestures();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].phase, kBegan);
    EXPECT_EQ(first[0].magnification, 0.0);
    EXPECT_EQ(first[1].phase, kChanged);
    EXPECT_NEAR(first[1].magnification, 0.032, 1e-9);
    EXPECT_EQ(deliveredOtherThanGestures(*this), 0u);

    clock.advance(0.5);
    const auto all = gestures();
    const double notchTime = all[0].time;
    const double expectedStart[] = {0.032, 0.032, 0.02544, 0.01933, 0.01469, 0.01117};
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(all[i + 1].phase, kChanged);
        EXPECT_NEAR(all[i + 1].magnification, expectedStart[i], 1e-5) << i;
        EXPECT_NEAR(all[i + 1].time - notchTime, double(i) / 120.0, 1e-6) << i;
    }
    EXPECT_EQ(count(kChanged), 21u);
    ASSERT_EQ(all.size(), 23u);
    EXPECT_NEAR(all[21].time - notchTime, 20.0 / 120.0, 1e-6);
    EXPECT_EQ(all.back().phase, kEnded);
    EXPECT_EQ(all.back().magnification, 0.0);
    EXPECT_NEAR(all.back().time - notchTime, 21.0 / 120.0, 1e-6);
    // Everything but the dropped remainder of about 0.000113 was paid out.
    EXPECT_NEAR(changedSum(), 0.17 - 0.000113, 2e-6);
}

// A notch is clipped to 0.22 and the pending amount to 0.65: of four quick notches worth 0.3
// each, 0.032 goes out with each of the first three, and the fourth finds 0.65 pending.
TEST_F(MouseInterceptorZoomTest, LargeNotchesAreClipped) {
    interceptor.start(
        {.buttons = {}, .cmdScrollZoomEnabled = true, .cmdScrollZoomSensitivity = 0.01});
    for (int i = 0; i < 4; ++i) inject(wheel(30));
    clock.advance(1.0);
    EXPECT_EQ(count(kBegan), 1u);
    EXPECT_EQ(count(kEnded), 1u);
    EXPECT_NEAR(changedSum(), 3 * 0.032 + 0.65, 0.0005);
}

// A notch the other way is added to what is pending: 0.138 pending and a notch worth -0.17
// leave -0.032, and every step from then on zooms out.
TEST_F(MouseInterceptorZoomTest, NotchTheOtherWayIsAddedArithmetically) {
    inject(wheel(10));
    inject(wheel(-10));
    clock.advance(1.0);
    const auto all = gestures();
    ASSERT_GE(all.size(), 4u);
    EXPECT_NEAR(all[2].magnification, -0.032 * 0.24, 1e-9);
    for (std::size_t i = 2; i + 1 < all.size(); ++i) EXPECT_LT(all[i].magnification, 0.0) << i;
    EXPECT_NEAR(changedSum(1), -0.032, 0.0004);
    EXPECT_EQ(phases().back(), kEnded);
}

TEST_F(MouseInterceptorZoomTest, NotchesCloseTogetherShareOneGesture) {
    struct Case {
        double gap;
        std::size_t gestures;
    };
    for (const Case c : {Case{0.1, 1}, Case{0.3, 2}}) {
        SCOPED_TRACE(c.gap);
        InterceptorWorld world;
        world.interceptor.start({.buttons = {}, .cmdScrollZoomEnabled = true});
        world.server.setModifierFlags(kCommand);
        world.inject(InterceptorWorld::wheel(10));
        world.clock.advance(c.gap);
        world.inject(InterceptorWorld::wheel(10));
        world.clock.advance(1.0);
        std::size_t began = 0;
        std::size_t ended = 0;
        for (const auto& posted : world.server.postedEvents()) {
            const auto phase = posted.event.integerValue(EventField::gesturePhase);
            began += phase == kBegan;
            ended += phase == kEnded;
        }
        EXPECT_EQ(began, c.gestures);
        EXPECT_EQ(ended, c.gestures);
    }
}

// Letting go of the shortcut, turning the wheel without it, or a trackpad scroll in wheel-only
// mode ends the gesture at once; what was pending is dropped.
TEST_F(MouseInterceptorZoomTest, GestureEndsAtOnceWhenTheShortcutIsLetGo) {
    struct Case {
        std::string name;
        Event event;
        bool passes;
    };
    Event flagsChanged(EventType::flagsChanged);
    Event trackpad = wheel(10);
    trackpad.setDoubleValue(EventField::scrollPhase, 1);
    const std::vector<Case> cases = {
        {"modifier released", flagsChanged, true},
        {"wheel without the shortcut", wheel(10), true},
        {"trackpad scroll", trackpad, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptorWorld world;
        world.interceptor.start({.buttons = {}, .cmdScrollZoomEnabled = true});
        world.server.setModifierFlags(kCommand);
        world.inject(InterceptorWorld::wheel(10));
        world.clock.advance(0.02);  // three steps out, about 0.07 pending
        world.server.setModifierFlags(0);
        world.server.clearRecords();

        world.inject(c.event);
        const auto posted = world.server.postedEvents();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].event.integerValue(EventField::gesturePhase), kEnded);
        EXPECT_EQ(posted[0].event.doubleValue(EventField::gestureZoomValue), 0.0);
        EXPECT_EQ(deliveredOtherThanGestures(world), 1u);  // the event itself went on

        world.clock.advance(1.0);
        EXPECT_EQ(world.server.postedEvents().size(), 1u);
    }
}

// Whether a wheel event zooms depends on the modifiers held in the session, exactly.
TEST_F(MouseInterceptorZoomTest, ShortcutNeedsExactlyTheConfiguredModifiers) {
    struct Case {
        std::string name;
        std::uint64_t shortcut;
        std::uint64_t held;
        std::uint64_t eventFlags;
        double delta;
        bool swallowed;
        bool zooms;
    };
    const std::vector<Case> cases = {
        {"Command", kCommand, kCommand, 0, 10, true, true},
        {"Command with Caps Lock", kCommand, kCommand | 0x10000, 0, 10, true, true},
        {"Option as the shortcut", MouseInterceptor::optionFlag, MouseInterceptor::optionFlag, 0,
         -10, true, true},
        {"no vertical delta is still swallowed", kCommand, kCommand, 0, 0, true, false},
        {"Command and Shift", kCommand, kCommand | MouseInterceptor::shiftFlag, 0, 10, false,
         false},
        {"nothing held", kCommand, 0, kCommand, 10, false, false},
        {"an empty shortcut never matches", 0, 0, 0, 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptorWorld world;
        world.interceptor.start({.buttons = {},
                                 .cmdScrollZoomEnabled = true,
                                 .cmdScrollZoomShortcutFlags = c.shortcut});
        world.server.setModifierFlags(c.held);
        world.inject(InterceptorWorld::wheel(c.delta, c.eventFlags));
        EXPECT_EQ(deliveredOtherThanGestures(world), c.swallowed ? 0u : 1u);
        EXPECT_EQ(world.server.postedEvents().size(), c.zooms ? 2u : 0u);
    }
}

// A modifier change that keeps the shortcut held does not end the gesture.
TEST_F(MouseInterceptorZoomTest, FlagsChangedWithTheShortcutHeldPasses) {
    inject(wheel(10));
    Event flagsChanged(EventType::flagsChanged);
    flagsChanged.setFlags(kCommand);
    inject(flagsChanged);
    EXPECT_EQ(deliveredOtherThanGestures(*this), 1u);
    EXPECT_EQ(count(kEnded), 0u);
    clock.advance(0.05);
    EXPECT_GT(count(kChanged), 2u);
}

// stop() closes an open gesture before it returns, and nothing follows.
TEST_F(MouseInterceptorZoomTest, StopEndsTheGestureAtOnce) {
    inject(wheel(10));
    interceptor.stop();
    EXPECT_EQ(phases(), (std::vector<std::int64_t>{kBegan, kChanged, kEnded}));
    clock.advance(1.0);
    EXPECT_EQ(phases().size(), 3u);

    // No gesture open: stopping posts nothing.
    interceptor.stop();
    EXPECT_EQ(phases().size(), 3u);
}

// A gesture event that cannot be created is missing, but the gesture goes on as if it had been
// posted and still ends.
TEST_F(MouseInterceptorZoomTest, EventsThatCannotBeCreatedAreSkipped) {
    server.setFailsEventCreation(true);
    inject(wheel(10));
    EXPECT_TRUE(gestures().empty());
    server.setFailsEventCreation(false);
    clock.advance(1.0);
    const auto all = phases();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), kChanged);
    EXPECT_EQ(all.back(), kEnded);
    EXPECT_EQ(count(kBegan), 0u);
}

// The interceptor may go while its frame timer runs.
TEST(MouseInterceptorZoomLifetimeTest, InterceptorGoesAwayMidGesture) {
    auto world = std::make_unique<InterceptorWorld>();
    world->interceptor.start({.buttons = {}, .cmdScrollZoomEnabled = true});
    world->server.setModifierFlags(kCommand);
    world->inject(InterceptorWorld::wheel(10));
    world->clock.advance(0.02);
    world.reset();
}

}  // namespace
}  // namespace clikora
