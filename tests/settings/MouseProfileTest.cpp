#include "settings/MouseProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace clikora {
namespace {

using json::Json;
using M = ScrollZoomShortcutModifier;

MouseProfileSettings customised() {
    MouseProfileSettings s;
    s.targetedButtons = {{1, 0, 120}, {25, std::nullopt, 200}, {25, 4, 1000}};
    s.fixDoubleClicksEnabled = true;
    s.cmdScrollZoomEnabled = true;
    s.cmdScrollZoomSpeed = CmdScrollZoomSpeed::custom;
    s.cmdScrollZoomCustomSpeed = 0.033;
    s.cmdScrollZoomShortcutModifiers = {M::option};
    s.smoothScrollEnabled = true;
    s.smoothScrollSpeed = SmoothScrollSpeed::high;
    s.smoothScrollSmoothness = SmoothScrollSmoothness::low;
    s.smoothScrollCustomSpeed = 149.5;
    s.smoothScrollCustomSmoothness = 0.021;
    s.shiftHorizontalScrollEnabled = true;
    s.shiftHorizontalScrollSpeed = SmoothScrollSpeed::custom;
    s.shiftHorizontalScrollCustomSpeed = 1;
    s.horizontalScrollShortcutModifiers = {M::control};
    s.safariNavigationEnabled = true;
    s.showMenuBarIcon = false;
    s.launchAtLogin = true;
    return s;
}

TEST(MouseProfileSettings, DefaultsOfANewProfile) {
    const auto d = MouseProfileSettings::defaults();
    EXPECT_TRUE(d.targetedButtons.empty());
    EXPECT_FALSE(d.fixDoubleClicksEnabled);
    EXPECT_FALSE(d.cmdScrollZoomEnabled);
    EXPECT_EQ(d.cmdScrollZoomSpeed, CmdScrollZoomSpeed::medium);
    EXPECT_EQ(d.cmdScrollZoomCustomSpeed, 0.017);
    EXPECT_EQ(d.cmdScrollZoomShortcutModifiers, ScrollZoomShortcutModifierSet{M::command});
    EXPECT_FALSE(d.smoothScrollEnabled);
    EXPECT_EQ(d.smoothScrollSpeed, SmoothScrollSpeed::medium);
    EXPECT_EQ(d.smoothScrollSmoothness, SmoothScrollSmoothness::medium);
    EXPECT_EQ(d.smoothScrollCustomSpeed, 50.0);
    EXPECT_EQ(d.smoothScrollCustomSmoothness, 0.17);
    EXPECT_FALSE(d.shiftHorizontalScrollEnabled);
    EXPECT_EQ(d.shiftHorizontalScrollSpeed, SmoothScrollSpeed::medium);
    EXPECT_EQ(d.shiftHorizontalScrollCustomSpeed, 50.0);
    EXPECT_EQ(d.horizontalScrollShortcutModifiers, ScrollZoomShortcutModifierSet{M::shift});
    EXPECT_EQ(d.safariNavigationEnabled, std::optional<bool>(false));
    EXPECT_TRUE(d.showMenuBarIcon);
    EXPECT_FALSE(d.launchAtLogin);
    EXPECT_EQ(d.normalized(), d);
}

TEST(MouseProfileSettings, NormalisationKeepsOneModifierAndAPresentSafariFlag) {
    struct Case {
        const char* what;
        ScrollZoomShortcutModifierSet zoom, horizontal;
        std::optional<bool> safari;
        ScrollZoomShortcutModifierSet zoomAfter, horizontalAfter;
        bool safariAfter;
    };
    const Case cases[] = {
        {"several",
         {M::shift, M::option},
         {M::control, M::shift},
         true,
         {M::option},
         {M::control},
         true},
        {"empty sets", {}, {}, std::nullopt, {M::command}, {M::shift}, false},
        {"all four",
         {M::shift, M::control, M::option, M::command},
         {M::shift, M::control, M::option, M::command},
         false,
         {M::command},
         {M::command},
         false},
        {"already single", {M::shift}, {M::option}, std::nullopt, {M::shift}, {M::option}, false},
    };
    for (const auto& c : cases) {
        MouseProfileSettings s = customised();
        s.cmdScrollZoomShortcutModifiers = c.zoom;
        s.horizontalScrollShortcutModifiers = c.horizontal;
        s.safariNavigationEnabled = c.safari;
        const MouseProfileSettings before = s;
        const MouseProfileSettings n = s.normalized();
        EXPECT_EQ(s, before) << "the value itself is left alone: " << c.what;
        EXPECT_EQ(n.cmdScrollZoomShortcutModifiers, c.zoomAfter) << c.what;
        EXPECT_EQ(n.horizontalScrollShortcutModifiers, c.horizontalAfter) << c.what;
        EXPECT_EQ(n.safariNavigationEnabled, std::optional<bool>(c.safariAfter)) << c.what;
        EXPECT_EQ(n.normalized(), n) << c.what;
        // Nothing else changes.
        MouseProfileSettings rest = n;
        rest.cmdScrollZoomShortcutModifiers = before.cmdScrollZoomShortcutModifiers;
        rest.horizontalScrollShortcutModifiers = before.horizontalScrollShortcutModifiers;
        rest.safariNavigationEnabled = before.safariNavigationEnabled;
        EXPECT_EQ(rest, before) << c.what;
    }
}

TEST(MouseProfileSettings, NumbersPassThroughUnchecked) {
    for (double value : {0.0, 1000.0, -5.0}) {
        MouseProfileSettings s;
        s.cmdScrollZoomCustomSpeed = value;
        s.smoothScrollCustomSpeed = value;
        s.smoothScrollCustomSmoothness = value;
        s.shiftHorizontalScrollCustomSpeed = value;
        const auto n = s.normalized();
        EXPECT_EQ(n.cmdScrollZoomCustomSpeed, value);
        EXPECT_EQ(n.smoothScrollCustomSpeed, value);
        EXPECT_EQ(n.smoothScrollCustomSmoothness, value);
        EXPECT_EQ(n.shiftHorizontalScrollCustomSpeed, value);
        EXPECT_EQ(json::decode<MouseProfileSettings>(*json::encode(s)), s);
    }
}

TEST(MouseProfileSettings, EqualityLooksAtEveryField) {
    const MouseProfileSettings base = customised();
    const std::vector<std::function<void(MouseProfileSettings&)>> changes = {
        [](auto& s) { s.targetedButtons[0].debounceTimeMs = 130; },
        [](auto& s) { std::swap(s.targetedButtons[0], s.targetedButtons[1]); },
        [](auto& s) { s.fixDoubleClicksEnabled = false; },
        [](auto& s) { s.cmdScrollZoomEnabled = false; },
        [](auto& s) { s.cmdScrollZoomSpeed = CmdScrollZoomSpeed::low; },
        [](auto& s) { s.cmdScrollZoomCustomSpeed = 0.034; },
        [](auto& s) { s.cmdScrollZoomShortcutModifiers = {M::command}; },
        [](auto& s) { s.smoothScrollEnabled = false; },
        [](auto& s) { s.smoothScrollSpeed = SmoothScrollSpeed::low; },
        [](auto& s) { s.smoothScrollSmoothness = SmoothScrollSmoothness::high; },
        [](auto& s) { s.smoothScrollCustomSpeed = 1; },
        [](auto& s) { s.smoothScrollCustomSmoothness = 0.3; },
        [](auto& s) { s.shiftHorizontalScrollEnabled = false; },
        [](auto& s) { s.shiftHorizontalScrollSpeed = SmoothScrollSpeed::medium; },
        [](auto& s) { s.shiftHorizontalScrollCustomSpeed = 2; },
        [](auto& s) { s.horizontalScrollShortcutModifiers = {M::shift}; },
        [](auto& s) { s.safariNavigationEnabled = std::nullopt; },
        [](auto& s) { s.safariNavigationEnabled = false; },
        [](auto& s) { s.showMenuBarIcon = true; },
        [](auto& s) { s.launchAtLogin = false; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        MouseProfileSettings changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(MouseProfile, IconFallsBackOnlyWhenAbsent) {
    MouseProfile profile{Uuid::random(), "P", std::nullopt, {}};
    EXPECT_EQ(profile.icon(), "brand_logitech");
    profile.iconName = "";
    EXPECT_EQ(profile.icon(), "");
    profile.iconName = "brand_razer";
    EXPECT_EQ(profile.icon(), "brand_razer");

    MouseProfile other = profile;
    EXPECT_EQ(other, profile);
    other.iconName = std::nullopt;
    profile.iconName = "";
    EXPECT_NE(other, profile);
}

TEST(MouseProfile, JsonFormAndRoundTrip) {
    const MouseProfile profile{*Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), "Work",
                               std::nullopt, customised()};
    const auto text = json::encode(profile);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find_first_of("\n "), std::string::npos) << "compact";
    const Json object = Json::parse(*text);
    EXPECT_EQ(object["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(object.contains("iconName"));
    const Json& settings = object["settings"];
    EXPECT_EQ(settings.size(), 18u);
    EXPECT_EQ(settings["cmdScrollZoomShortcutModifiers"], Json::array({"option"}));
    EXPECT_EQ(settings["cmdScrollZoomSpeed"], "custom");
    EXPECT_EQ(settings["targetedButtons"][1],
              Json::parse(R"({"typeRaw":25,"debounceTimeMs":200})"));
    EXPECT_EQ(json::decode<MouseProfile>(*text), profile);

    MouseProfile withoutSafari = profile;
    withoutSafari.iconName = "brand_razer";
    withoutSafari.settings.safariNavigationEnabled = std::nullopt;
    const Json encoded = Json::parse(*json::encode(withoutSafari));
    EXPECT_FALSE(encoded["settings"].contains("safariNavigationEnabled"));
    EXPECT_EQ(encoded["iconName"], "brand_razer");
    EXPECT_EQ(json::decode<MouseProfile>(encoded.dump()), withoutSafari);

    const std::vector<MouseProfile> list{profile, withoutSafari};
    EXPECT_EQ(json::decodeList<MouseProfile>(*json::encodeList(list)), list);
}

TEST(MouseProfile, StoredListDecodes) {
    std::ifstream in(std::string(CLIKORA_TEST_FIXTURES) + "/stored-profiles.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto list = json::decodeList<MouseProfile>(text.str());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    const MouseProfile& work = (*list)[0];
    EXPECT_EQ(work.name, "Work / Home");
    EXPECT_EQ(work.iconName, "brand_razer");
    EXPECT_EQ(work.settings.targetedButtons,
              (std::vector<TargetButton>{{1, 0, 120}, {25, std::nullopt, 200}}));
    EXPECT_EQ(work.settings.smoothScrollCustomSpeed, 50.0);  // written without a fraction
    EXPECT_EQ(work.settings.shiftHorizontalScrollCustomSpeed, 80.0);
    EXPECT_EQ(work.settings.safariNavigationEnabled, std::optional<bool>(true));
    const MouseProfile& gaming = (*list)[1];
    EXPECT_EQ(gaming.id.uuidString(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_FALSE(gaming.iconName);
    EXPECT_FALSE(gaming.settings.safariNavigationEnabled);
    EXPECT_EQ(gaming.settings.horizontalScrollShortcutModifiers,
              (ScrollZoomShortcutModifierSet{M::control, M::shift}));
    EXPECT_EQ(gaming.settings.normalized().horizontalScrollShortcutModifiers,
              ScrollZoomShortcutModifierSet{M::control});
    EXPECT_TRUE(gaming.settings.launchAtLogin);
}

const char* const kSettingsMembers[] = {
    "targetedButtons",
    "fixDoubleClicksEnabled",
    "cmdScrollZoomEnabled",
    "cmdScrollZoomSpeed",
    "cmdScrollZoomCustomSpeed",
    "cmdScrollZoomShortcutModifiers",
    "smoothScrollEnabled",
    "smoothScrollSpeed",
    "smoothScrollSmoothness",
    "smoothScrollCustomSpeed",
    "smoothScrollCustomSmoothness",
    "shiftHorizontalScrollEnabled",
    "shiftHorizontalScrollSpeed",
    "shiftHorizontalScrollCustomSpeed",
    "horizontalScrollShortcutModifiers",
    "showMenuBarIcon",
    "launchAtLogin",
};

TEST(MouseProfile, EveryRequiredMemberMissingNullOrOfAnotherTypeFailsTheList) {
    const Json good = Json::parse(*json::encodeList(std::vector<MouseProfile>{
        {Uuid::random(), "One", std::nullopt, customised()},
        {Uuid::random(), "Two", "brand_razer", MouseProfileSettings::defaults()}}));
    ASSERT_TRUE(json::decodeList<MouseProfile>(good.dump()));
    for (const char* member : kSettingsMembers) {
        Json missing = good, null = good, wrongType = good;
        missing[1]["settings"].erase(member);
        null[1]["settings"][member] = nullptr;
        // Every member's type differs from a JSON object.
        wrongType[1]["settings"][member] = Json::object();
        EXPECT_FALSE(json::decodeList<MouseProfile>(missing.dump())) << member << " missing";
        EXPECT_FALSE(json::decodeList<MouseProfile>(null.dump())) << member << " null";
        EXPECT_FALSE(json::decodeList<MouseProfile>(wrongType.dump())) << member << " object";
    }
    for (const char* member : {"id", "name", "settings"}) {
        Json missing = good, null = good;
        missing[0].erase(member);
        null[0][member] = nullptr;
        EXPECT_FALSE(json::decodeList<MouseProfile>(missing.dump())) << member << " missing";
        EXPECT_FALSE(json::decodeList<MouseProfile>(null.dump())) << member << " null";
    }
}

TEST(MouseProfile, BadValuesFailTheWholeValue) {
    const Json good = Json::parse(
        *json::encode(MouseProfile{Uuid::random(), "One", "brand_razer", customised()}));
    struct Change {
        const char* what;
        std::function<void(Json&)> apply;
    };
    const Change changes[] = {
        {"unknown preset", [](Json& p) { p["settings"]["smoothScrollSpeed"] = "fast"; }},
        {"preset in other case", [](Json& p) { p["settings"]["cmdScrollZoomSpeed"] = "Medium"; }},
        {"preset as number", [](Json& p) { p["settings"]["smoothScrollSmoothness"] = 1; }},
        {"unknown modifier",
         [](Json& p) {
             p["settings"]["cmdScrollZoomShortcutModifiers"] = {"command", "fn"};
         }},
        {"modifier list as text",
         [](Json& p) { p["settings"]["horizontalScrollShortcutModifiers"] = "shift"; }},
        {"switch as number", [](Json& p) { p["settings"]["smoothScrollEnabled"] = 1; }},
        {"switch as text", [](Json& p) { p["settings"]["launchAtLogin"] = "true"; }},
        {"number as text", [](Json& p) { p["settings"]["smoothScrollCustomSpeed"] = "50"; }},
        {"Safari flag as text", [](Json& p) { p["settings"]["safariNavigationEnabled"] = "yes"; }},
        {"bad button", [](Json& p) { p["settings"]["targetedButtons"][1].erase("typeRaw"); }},
        {"buttons as object", [](Json& p) { p["settings"]["targetedButtons"] = Json::object(); }},
        {"identifier not a UUID", [](Json& p) { p["id"] = "not-a-uuid"; }},
        {"icon name as number", [](Json& p) { p["iconName"] = 3; }},
        {"name as number", [](Json& p) { p["name"] = 3; }},
        {"settings as array", [](Json& p) { p["settings"] = Json::array(); }},
    };
    for (const auto& change : changes) {
        Json changed = good;
        change.apply(changed);
        EXPECT_FALSE(json::decode<MouseProfile>(changed.dump())) << change.what;
        EXPECT_FALSE(json::decodeList<MouseProfile>(Json::array({good, changed}).dump()))
            << change.what;
    }
}

TEST(MouseProfile, OptionalAndUnknownMembers) {
    Json profile = Json::parse(
        *json::encode(MouseProfile{Uuid::random(), "One", "brand_razer", customised()}));
    profile["iconName"] = nullptr;
    profile["settings"]["safariNavigationEnabled"] = nullptr;
    profile["settings"]["futureSetting"] = {1, 2};
    profile["colour"] = "red";
    const auto decoded = json::decode<MouseProfile>(profile.dump());
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->iconName);
    EXPECT_FALSE(decoded->settings.safariNavigationEnabled);
    const Json again = Json::parse(*json::encode(*decoded));
    EXPECT_FALSE(again.contains("iconName"));
    EXPECT_FALSE(again.contains("colour"));
    EXPECT_FALSE(again["settings"].contains("safariNavigationEnabled"));
}

TEST(MouseProfile, NonFiniteNumberFailsEncodingAsAWhole) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        for (int field = 0; field < 4; ++field) {
            MouseProfileSettings s = customised();
            double* targets[] = {&s.cmdScrollZoomCustomSpeed, &s.smoothScrollCustomSpeed,
                                 &s.smoothScrollCustomSmoothness,
                                 &s.shiftHorizontalScrollCustomSpeed};
            *targets[field] = value;
            const MouseProfile profile{Uuid::random(), "P", std::nullopt, s};
            EXPECT_FALSE(json::encode(s));
            EXPECT_FALSE(json::encode(profile));
            EXPECT_FALSE(json::encodeList(
                std::vector<MouseProfile>{{Uuid::random(), "ok", std::nullopt, {}}, profile}));
        }
    }
}

}  // namespace
}  // namespace clikora
