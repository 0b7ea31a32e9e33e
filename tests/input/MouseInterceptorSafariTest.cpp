#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MouseInterceptorTestSupport.h"

namespace clikora {
namespace {

using platform::EventField;
using platform::EventType;
using platform::sim::PostRoute;
using testing::InterceptorWorld;

constexpr std::int32_t kSafariPid = 777;

struct Key {
    EventType type;
    std::int64_t keyCode;
    bool operator==(const Key&) const = default;
};

// The keyboard events posted, each checked to carry Command alone and to enter at the HID level.
std::vector<Key> postedKeys(const InterceptorWorld& world) {
    std::vector<Key> keys;
    for (const auto& posted : world.server.postedEvents()) {
        const auto type = posted.event.type();
        if (type != EventType::keyDown && type != EventType::keyUp) continue;
        EXPECT_EQ(posted.route, PostRoute::hidLevel);
        EXPECT_EQ(posted.event.flags(), MouseInterceptor::commandFlag);
        keys.push_back({type, posted.event.integerValue(EventField::keyCode)});
    }
    return keys;
}

std::size_t deliveredMouseEvents(const InterceptorWorld& world) {
    std::size_t n = 0;
    for (const auto& d : world.server.deliveredEvents()) {
        n += d.event.type() == EventType::otherMouseDown ||
             d.event.type() == EventType::otherMouseUp;
    }
    return n;
}

const std::vector<Key> kBack{{EventType::keyDown, 33}, {EventType::keyUp, 33}};
const std::vector<Key> kForward{{EventType::keyDown, 30}, {EventType::keyUp, 30}};

// Side buttons 3 and 4 become Back and Forward while Safari is frontmost.
TEST(MouseInterceptorSafariTest, SideButtonsNavigateOnlyInSafari) {
    struct Case {
        std::string name;
        std::optional<std::string> frontmost;  // none: no frontmost application
        bool enabled;
        EventType type;
        std::int64_t button;
        bool swallowed;
        std::vector<Key> keys;
    };
    const std::vector<Case> cases = {
        {"button 3 is Back", "com.apple.Safari", true, EventType::otherMouseDown, 3, true, kBack},
        {"button 4 is Forward", "com.apple.Safari", true, EventType::otherMouseDown, 4, true,
         kForward},
        {"its release is swallowed",
         "com.apple.Safari",
         true,
         EventType::otherMouseUp,
         3,
         true,
         {}},
        {"an identifier that goes on after a dot is Safari", "com.apple.Safari.Beta", true,
         EventType::otherMouseDown, 3, true, kBack},
        {"one that goes on without a dot is not",
         "com.apple.SafariTechnologyPreview",
         true,
         EventType::otherMouseDown,
         3,
         false,
         {}},
        {"another application",
         "com.example.editor",
         true,
         EventType::otherMouseDown,
         4,
         false,
         {}},
        {"no frontmost application", std::nullopt, true, EventType::otherMouseDown, 3, false, {}},
        {"another button", "com.apple.Safari", true, EventType::otherMouseDown, 5, false, {}},
        {"the feature off", "com.apple.Safari", false, EventType::otherMouseDown, 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptorWorld world;
        world.server.setFrontmostApplication(c.frontmost ? kSafariPid : 0, c.frontmost);
        // With the feature off a debounced middle button keeps the click tap for type 25.
        world.interceptor.start(
            {.buttons = {TargetButton{25, 2, 200}}, .safariNavigationEnabled = c.enabled});
        world.server.setModifierFlags(MouseInterceptor::shiftFlag);
        world.inject(InterceptorWorld::mouse(c.type, c.button));

        EXPECT_EQ(deliveredMouseEvents(world), c.swallowed ? 0u : 1u);
        EXPECT_EQ(postedKeys(world), c.keys);
    }
}

// Navigation comes before debounce: a debounced side button is not debounced in Safari.
TEST(MouseInterceptorSafariTest, NavigationComesBeforeDebounce) {
    InterceptorWorld world;
    world.server.setFrontmostApplication(kSafariPid, "com.apple.Safari");
    world.interceptor.start(
        {.buttons = {TargetButton{25, 3, 200}}, .safariNavigationEnabled = true});
    for (int i = 0; i < 2; ++i) {
        world.inject(InterceptorWorld::mouse(EventType::otherMouseDown, 3));
        world.inject(InterceptorWorld::mouse(EventType::otherMouseUp, 3));
        world.clock.advance(0.0625);
    }
    EXPECT_EQ(postedKeys(world).size(), 4u);
    EXPECT_TRUE(world.reports.empty());
    EXPECT_EQ(deliveredMouseEvents(world), 0u);
}

// The release is swallowed only if Safari is still frontmost when it arrives.
TEST(MouseInterceptorSafariTest, ReleaseAfterLeavingSafariPasses) {
    InterceptorWorld world;
    world.server.setFrontmostApplication(kSafariPid, "com.apple.Safari");
    world.interceptor.start({.buttons = {}, .safariNavigationEnabled = true});
    world.inject(InterceptorWorld::mouse(EventType::otherMouseDown, 4));
    world.server.setFrontmostApplication(InterceptorWorld::kPid, "com.example.editor");
    world.inject(InterceptorWorld::mouse(EventType::otherMouseUp, 4));
    EXPECT_EQ(deliveredMouseEvents(world), 1u);
}

// Without key events to post the press is still swallowed.
TEST(MouseInterceptorSafariTest, PressIsSwallowedEvenWhenNoKeyCanBeMade) {
    InterceptorWorld world;
    world.server.setFrontmostApplication(kSafariPid, "com.apple.Safari");
    world.interceptor.start({.buttons = {}, .safariNavigationEnabled = true});
    world.server.setFailsEventCreation(true);
    world.inject(InterceptorWorld::mouse(EventType::otherMouseDown, 3));
    EXPECT_EQ(deliveredMouseEvents(world), 0u);
    EXPECT_TRUE(postedKeys(world).empty());
}

}  // namespace
}  // namespace clikora
