#include <gtest/gtest.h>

#include <functional>

#include "platform/PropertyValuePrinter.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "settings/MouseProfileSettings.h"

namespace clikora {
namespace {

using platform::Bytes;
using platform::PropertyValue;
using platform::sim::MemoryUserDefaults;
using M = ScrollZoomShortcutModifier;
using Stored = std::vector<std::pair<std::string, PropertyValue>>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

MouseProfileSettings migrate(MemoryUserDefaults& defaults, bool launchAtLogin = false) {
    return MouseProfileSettings::legacy(launchAtLogin, defaults);
}

TEST(Migration, WithoutOlderKeysGivesTheDefaults) {
    for (bool launchAtLogin : {false, true}) {
        MemoryUserDefaults defaults;
        MouseProfileSettings expected = MouseProfileSettings::defaults();
        expected.launchAtLogin = launchAtLogin;
        EXPECT_EQ(migrate(defaults, launchAtLogin), expected);
        EXPECT_TRUE(defaults.snapshot().empty());
    }
}

struct KeyCase {
    const char* what;
    Stored stored;
    std::function<void(MouseProfileSettings&)> expect;  // applied to the defaults
};

TEST(Migration, EachOlderKeyFillsItsOwnField) {
    const KeyCase cases[] = {
        {"debounce on",
         {{"fixDoubleClicksEnabled", true}},
         [](auto& s) { s.fixDoubleClicksEnabled = true; }},
        {"running flag stands in",
         {{"isActivated", true}},
         [](auto& s) { s.fixDoubleClicksEnabled = true; }},
        {"own key wins over the running flag",
         {{"fixDoubleClicksEnabled", false}, {"isActivated", true}},
         [](auto&) {}},
        {"text is unreadable, the running flag stands in",
         {{"fixDoubleClicksEnabled", "YES"}, {"isActivated", true}},
         [](auto& s) { s.fixDoubleClicksEnabled = true; }},
        {"both unreadable",
         {{"fixDoubleClicksEnabled", "YES"}, {"isActivated", "YES"}},
         [](auto&) {}},
        {"zoom on",
         {{"cmdScrollZoomEnabled", true}},
         [](auto& s) { s.cmdScrollZoomEnabled = true; }},
        {"zoom preset",
         {{"cmdScrollZoomSpeed", "high"}},
         [](auto& s) { s.cmdScrollZoomSpeed = CmdScrollZoomSpeed::high; }},
        {"zoom preset in another case", {{"cmdScrollZoomSpeed", "High"}}, [](auto&) {}},
        {"zoom preset as a number", {{"cmdScrollZoomSpeed", 2}}, [](auto&) {}},
        {"zoom custom 0 is missing", {{"cmdScrollZoomCustomSpeed", 0.0}}, [](auto&) {}},
        {"zoom custom integer 0 is missing", {{"cmdScrollZoomCustomSpeed", 0}}, [](auto&) {}},
        {"zoom custom unchecked",
         {{"cmdScrollZoomCustomSpeed", 0.5}},
         [](auto& s) { s.cmdScrollZoomCustomSpeed = 0.5; }},
        {"zoom custom negative",
         {{"cmdScrollZoomCustomSpeed", -3}},
         [](auto& s) { s.cmdScrollZoomCustomSpeed = -3; }},
        {"zoom custom as text", {{"cmdScrollZoomCustomSpeed", "0.5"}}, [](auto&) {}},
        {"zoom modifiers",
         {{"cmdScrollZoomShortcutModifiers",
           PropertyValue::stringList({"shift", "option", "hyper"})}},
         [](auto& s) { s.cmdScrollZoomShortcutModifiers = {M::option}; }},
        {"zoom modifiers all unknown",
         {{"cmdScrollZoomShortcutModifiers", PropertyValue::stringList({"hyper", "Command"})}},
         [](auto&) {}},
        {"zoom modifiers as a number", {{"cmdScrollZoomShortcutModifiers", 1}}, [](auto&) {}},
        {"zoom modifiers with a number inside",
         {{"cmdScrollZoomShortcutModifiers",
           PropertyValue::Array{PropertyValue("shift"), PropertyValue(1)}}},
         [](auto&) {}},
        {"zoom modifiers repeated",
         {{"cmdScrollZoomShortcutModifiers", PropertyValue::stringList({"shift", "shift"})}},
         [](auto& s) { s.cmdScrollZoomShortcutModifiers = {M::shift}; }},
        {"smooth scrolling on",
         {{"smoothScrollEnabled", true}},
         [](auto& s) { s.smoothScrollEnabled = true; }},
        {"horizontal scrolling on",
         {{"shiftHorizontalScrollEnabled", true}},
         [](auto& s) { s.shiftHorizontalScrollEnabled = true; }},
        {"horizontal preset",
         {{"shiftHorizontalScrollSpeedLevel", "low"}},
         [](auto& s) { s.shiftHorizontalScrollSpeed = SmoothScrollSpeed::low; }},
        {"horizontal preset under the field's name is not read",
         {{"shiftHorizontalScrollSpeed", "low"}},
         [](auto&) {}},
        {"horizontal custom",
         {{"shiftHorizontalScrollCustomSpeed", 80}},
         [](auto& s) { s.shiftHorizontalScrollCustomSpeed = 80; }},
        {"horizontal custom 0", {{"shiftHorizontalScrollCustomSpeed", 0}}, [](auto&) {}},
        {"smooth preset",
         {{"smoothScrollSpeedLevel", "custom"}},
         [](auto& s) { s.smoothScrollSpeed = SmoothScrollSpeed::custom; }},
        {"smooth preset unknown", {{"smoothScrollSpeedLevel", "fast"}}, [](auto&) {}},
        {"smooth preset under the field's name is not read",
         {{"smoothScrollSpeed", "high"}},
         [](auto&) {}},
        {"smoothness preset",
         {{"smoothScrollSmoothnessLevel", "high"}},
         [](auto& s) { s.smoothScrollSmoothness = SmoothScrollSmoothness::high; }},
        {"smooth custom speed",
         {{"smoothScrollCustomSpeed", 1e9}},
         [](auto& s) { s.smoothScrollCustomSpeed = 1e9; }},
        {"smooth custom speed 0", {{"smoothScrollCustomSpeed", 0}}, [](auto&) {}},
        {"smooth custom smoothness",
         {{"smoothScrollCustomSmoothness", 0.2}},
         [](auto& s) { s.smoothScrollCustomSmoothness = 0.2; }},
        {"horizontal modifiers",
         {{"horizontalScrollShortcutModifiers", PropertyValue::stringList({"control", "shift"})}},
         [](auto& s) { s.horizontalScrollShortcutModifiers = {M::control}; }},
        {"horizontal modifiers empty",
         {{"horizontalScrollShortcutModifiers", PropertyValue::Array{}}},
         [](auto&) {}},
        {"menu-bar icon off",
         {{"showMenuBarIcon", false}},
         [](auto& s) { s.showMenuBarIcon = false; }},
        {"menu-bar icon as text", {{"showMenuBarIcon", "NO"}}, [](auto&) {}},
        {"Safari and launch at login have no older key",
         {{"safariNavigationEnabled", true}, {"launchAtLogin", true}},
         [](auto&) {}},
    };
    for (const auto& c : cases) {
        MemoryUserDefaults defaults;
        for (const auto& [key, value] : c.stored) defaults.set(key, value);
        MouseProfileSettings expected = MouseProfileSettings::defaults();
        c.expect(expected);
        EXPECT_EQ(migrate(defaults), expected) << c.what;
        EXPECT_EQ(defaults.snapshot().size(), c.stored.size()) << "nothing removed: " << c.what;
    }
}

TEST(Migration, OneBadKeyNeverAffectsAnother) {
    MemoryUserDefaults defaults;
    defaults.set("cmdScrollZoomEnabled", "garbage");
    defaults.set("cmdScrollZoomSpeed", 7);
    defaults.set("cmdScrollZoomCustomSpeed", PropertyValue::Dictionary{});
    defaults.set("cmdScrollZoomShortcutModifiers", "command");
    defaults.set("smoothScrollEnabled", true);
    defaults.set("smoothScrollSpeedLevel", "high");
    defaults.set("smoothScrollCustomSmoothness", Bytes{1});
    defaults.set("targetedButtons", bytesOf("[{"));
    const auto s = migrate(defaults, true);
    EXPECT_FALSE(s.cmdScrollZoomEnabled);
    EXPECT_EQ(s.cmdScrollZoomSpeed, CmdScrollZoomSpeed::medium);
    EXPECT_EQ(s.cmdScrollZoomCustomSpeed, 0.017);
    EXPECT_EQ(s.cmdScrollZoomShortcutModifiers, ScrollZoomShortcutModifierSet{M::command});
    EXPECT_TRUE(s.smoothScrollEnabled);
    EXPECT_EQ(s.smoothScrollSpeed, SmoothScrollSpeed::high);
    EXPECT_EQ(s.smoothScrollCustomSmoothness, 0.17);
    EXPECT_TRUE(s.targetedButtons.empty());
    EXPECT_TRUE(s.launchAtLogin);
}

struct ButtonCase {
    const char* what;
    Stored stored;
    std::vector<TargetButton> expected;
    bool singleKeysRemoved;
};

TEST(Migration, Buttons) {
    const char* twoButtons =
        R"([{"typeRaw":25,"buttonNumber":3,"debounceTimeMs":90},{"typeRaw":1,"debounceTimeMs":300}])";
    const ButtonCase cases[] = {
        {"list wins, even empty",
         {{"targetedButtons", bytesOf("[]")}, {"targetButtonType", 1}, {"targetButtonNumber", 0}},
         {},
         false},
        {"list in its stored order",
         {{"targetedButtons", bytesOf(twoButtons)}, {"targetButtonType", 3}},
         {{25, 3, 90}, {1, std::nullopt, 300}},
         false},
        {"undecodable list, single button without number",
         {{"targetedButtons", bytesOf("not json")}, {"targetButtonType", 1}},
         {{1, std::nullopt, 200}},
         true},
        {"list with one bad button counts as undecodable",
         {{"targetedButtons",
           bytesOf(R"([{"typeRaw":1,"debounceTimeMs":90},{"typeRaw":-1,"debounceTimeMs":90}])")},
          {"targetButtonType", 3},
          {"targetButtonNumber", 1}},
         {{3, 1, 200}},
         true},
        {"list stored as text, not data",
         {{"targetedButtons", "[]"}, {"targetButtonType", 25}, {"targetButtonNumber", 4}},
         {{25, 4, 200}},
         true},
        {"single button with an unreadable number",
         {{"targetButtonType", 25}, {"targetButtonNumber", "4"}},
         {{25, std::nullopt, 200}},
         true},
        {"single button type as text",
         {{"targetButtonType", "1"}, {"targetButtonNumber", 0}},
         {},
         false},
        {"single button type negative", {{"targetButtonType", -1}}, {}, false},
        {"single button type beyond 32 bits",
         {{"targetButtonType", std::int64_t{4294967296}}},
         {},
         false},
        {"largest 32-bit type",
         {{"targetButtonType", std::int64_t{4294967295}}},
         {{4294967295u, std::nullopt, 200}},
         true},
        {"number alone", {{"targetButtonNumber", 2}}, {}, false},
    };
    for (const auto& c : cases) {
        MemoryUserDefaults defaults;
        for (const auto& [key, value] : c.stored) defaults.set(key, value);
        const auto before = defaults.snapshot();
        const auto settings = migrate(defaults);
        EXPECT_EQ(settings.targetedButtons, c.expected) << c.what;

        auto expectedAfter = before;
        if (c.singleKeysRemoved) {
            expectedAfter.erase("targetButtonType");
            expectedAfter.erase("targetButtonNumber");
        }
        EXPECT_EQ(defaults.snapshot(), expectedAfter) << c.what;
    }
}

TEST(Migration, SingleButtonIsConvertedOnce) {
    MemoryUserDefaults defaults;
    defaults.set("targetedButtons", bytesOf("\xFF\xFE"));
    defaults.set("targetButtonType", 1);
    EXPECT_EQ(migrate(defaults).targetedButtons,
              (std::vector<TargetButton>{{1, std::nullopt, 200}}));
    EXPECT_FALSE(defaults.objectExists("targetButtonType"));
    EXPECT_TRUE(migrate(defaults).targetedButtons.empty());
}

TEST(Migration, LeavesEveryOtherKeyStored) {
    MemoryUserDefaults defaults;
    const Stored stored = {
        {"fixDoubleClicksEnabled", true},
        {"isActivated", true},
        {"cmdScrollZoomEnabled", true},
        {"cmdScrollZoomSpeed", "low"},
        {"cmdScrollZoomCustomSpeed", 0.02},
        {"cmdScrollZoomShortcutModifiers", PropertyValue::stringList({"control"})},
        {"smoothScrollEnabled", true},
        {"shiftHorizontalScrollEnabled", true},
        {"shiftHorizontalScrollSpeedLevel", "high"},
        {"shiftHorizontalScrollCustomSpeed", 60},
        {"smoothScrollSpeedLevel", "low"},
        {"smoothScrollSmoothnessLevel", "custom"},
        {"smoothScrollCustomSpeed", 40},
        {"smoothScrollCustomSmoothness", 0.1},
        {"horizontalScrollShortcutModifiers", PropertyValue::stringList({"option"})},
        {"showMenuBarIcon", false},
        {"targetButtonType", 25},
        {"targetButtonNumber", 2},
        {"unrelated", "kept"},
    };
    for (const auto& [key, value] : stored) defaults.set(key, value);
    const auto s = migrate(defaults, true);

    MouseProfileSettings expected;
    expected.targetedButtons = {{25, 2, 200}};
    expected.fixDoubleClicksEnabled = true;
    expected.cmdScrollZoomEnabled = true;
    expected.cmdScrollZoomSpeed = CmdScrollZoomSpeed::low;
    expected.cmdScrollZoomCustomSpeed = 0.02;
    expected.cmdScrollZoomShortcutModifiers = {M::control};
    expected.smoothScrollEnabled = true;
    expected.smoothScrollSpeed = SmoothScrollSpeed::low;
    expected.smoothScrollSmoothness = SmoothScrollSmoothness::custom;
    expected.smoothScrollCustomSpeed = 40;
    expected.smoothScrollCustomSmoothness = 0.1;
    expected.shiftHorizontalScrollEnabled = true;
    expected.shiftHorizontalScrollSpeed = SmoothScrollSpeed::high;
    expected.shiftHorizontalScrollCustomSpeed = 60;
    expected.horizontalScrollShortcutModifiers = {M::option};
    expected.safariNavigationEnabled = false;
    expected.showMenuBarIcon = false;
    expected.launchAtLogin = true;
    EXPECT_EQ(s, expected);

    auto after = defaults.snapshot();
    EXPECT_EQ(after.size(), stored.size() - 2);
    for (const auto& [key, value] : stored) {
        if (key == "targetButtonType" || key == "targetButtonNumber") continue;
        EXPECT_EQ(defaults.object(key), value) << key;
    }
}

}  // namespace
}  // namespace clikora
