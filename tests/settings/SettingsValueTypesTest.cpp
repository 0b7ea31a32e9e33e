#include <gtest/gtest.h>

#include "settings/AppTheme.h"
#include "settings/MouseActivityButton.h"
#include "settings/ScrollZoomShortcutModifier.h"
#include "settings/SettingsPresets.h"
#include "settings/TargetButton.h"

namespace clikora {
namespace {

using json::Json;

TEST(TargetButton, NamesIconsAndIdentifiers) {
    struct Case {
        std::uint32_t type;
        std::optional<std::int64_t> number;
        const char* id;
        const char* name;
        const char* icon;
    };
    const Case cases[] = {
        {1, 0, "1-0", "Left", "l.circle.fill"},
        {1, std::nullopt, "1--1", "Left", "l.circle.fill"},
        {3, 1, "3-1", "Right", "r.circle.fill"},
        {22, 0, "22-0", "Scroll Wheel", "arrow.up.and.down"},
        {25, 2, "25-2", "Middle (Wheel)", "m.circle.fill"},
        {25, 4, "25-4", "Side Button 4", "plus.circle"},
        {25, 3, "25-3", "Side Button 3", "plus.circle"},
        {25, std::nullopt, "25--1", "Other/Side", "plus.circle"},
        {7, 0, "7-0", "Unknown (7)", "questionmark.circle"},
        {4294967295u, -9, "4294967295--9", "Unknown (4294967295)", "questionmark.circle"},
    };
    for (const auto& c : cases) {
        const TargetButton button{c.type, c.number, 200};
        EXPECT_EQ(button.id(), c.id);
        EXPECT_EQ(button.buttonName(), c.name) << c.id;
        EXPECT_EQ(button.iconName(), c.icon) << c.id;
        EXPECT_EQ(platform::raw(button.eventType()), c.type);
    }
}

TEST(TargetButton, EqualityComparesAllThreeFields) {
    const TargetButton a{1, 0, 200};
    EXPECT_EQ(a, (TargetButton{1, 0, 200}));
    EXPECT_NE(a, (TargetButton{1, 0, 300}));
    EXPECT_EQ(a.id(), (TargetButton{1, 0, 300}).id());
    EXPECT_NE(a, (TargetButton{1, std::nullopt, 200}));
    EXPECT_EQ((TargetButton{25, std::nullopt, 200}), (TargetButton{25, std::nullopt, 200}));
}

TEST(TargetButton, JsonLeavesAnAbsentNumberOut) {
    EXPECT_EQ((TargetButton{25, std::nullopt, 90}).toJson(),
              Json::parse(R"({"typeRaw":25,"debounceTimeMs":90})"));
    EXPECT_EQ((TargetButton{25, 3, 90}).toJson(),
              Json::parse(R"({"typeRaw":25,"buttonNumber":3,"debounceTimeMs":90})"));
}

TEST(TargetButton, DecodingIsStrict) {
    struct Case {
        const char* json;
        std::optional<TargetButton> expected;
    };
    const Case cases[] = {
        {R"({"typeRaw":1,"buttonNumber":0,"debounceTimeMs":200})", TargetButton{1, 0, 200}},
        {R"({"typeRaw":25,"buttonNumber":null,"debounceTimeMs":90})",
         TargetButton{25, std::nullopt, 90}},
        {R"({"debounceTimeMs":90,"typeRaw":25,"note":"ignored"})",
         TargetButton{25, std::nullopt, 90}},
        {R"({"typeRaw":4294967295,"debounceTimeMs":-5})", TargetButton{4294967295u, {}, -5}},
        {R"({"typeRaw":1,"buttonNumber":0})", std::nullopt},
        {R"({"buttonNumber":0,"debounceTimeMs":200})", std::nullopt},
        {R"({"typeRaw":null,"debounceTimeMs":200})", std::nullopt},
        {R"({"typeRaw":1,"debounceTimeMs":null})", std::nullopt},
        {R"({"typeRaw":-1,"debounceTimeMs":200})", std::nullopt},
        {R"({"typeRaw":4294967296,"debounceTimeMs":200})", std::nullopt},
        {R"({"typeRaw":1.5,"debounceTimeMs":200})", std::nullopt},
        {R"({"typeRaw":"1","debounceTimeMs":200})", std::nullopt},
        {R"({"typeRaw":1,"buttonNumber":"2","debounceTimeMs":200})", std::nullopt},
        {R"({"typeRaw":1,"debounceTimeMs":true})", std::nullopt},
        {R"([1, 0, 200])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(json::decode<TargetButton>(c.json), c.expected) << c.json;
}

TEST(Presets, RawTextsTitlesAndNumbers) {
    struct Case {
        const char* raw;
        const char* title;
        double zoom;
        double speed;
        double smoothness;
    };
    const Case cases[] = {
        {"low", "Low", 0.01, 15, 0.14},
        {"medium", "Medium", 0.017, 50, 0.17},
        {"high", "High", 0.026, 70, 0.05},
        {"custom", "Custom", 0.017, 50, 0.17},
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        const auto zoom = fromRaw<CmdScrollZoomSpeed>(c.raw);
        const auto speedPreset = fromRaw<SmoothScrollSpeed>(c.raw);
        const auto smoothness = fromRaw<SmoothScrollSmoothness>(c.raw);
        ASSERT_TRUE(zoom && speedPreset && smoothness) << c.raw;
        EXPECT_EQ(allCases<CmdScrollZoomSpeed>()[index], *zoom);
        EXPECT_EQ(allCases<SmoothScrollSpeed>()[index], *speedPreset);
        EXPECT_EQ(allCases<SmoothScrollSmoothness>()[index], *smoothness);
        EXPECT_EQ(rawValue(*zoom), c.raw);
        EXPECT_EQ(title(*zoom), c.title);
        EXPECT_EQ(title(*speedPreset), c.title);
        EXPECT_EQ(title(*smoothness), c.title);
        EXPECT_EQ(sensitivity(*zoom), c.zoom) << c.raw;
        EXPECT_EQ(speed(*speedPreset), c.speed) << c.raw;
        EXPECT_EQ(sensitivity(*smoothness), c.smoothness) << c.raw;
        ++index;
    }
    EXPECT_EQ(allCases<CmdScrollZoomSpeed>().size(), 4u);
    for (const char* text : {"Medium", "MEDIUM", " medium", "", "fast"}) {
        EXPECT_FALSE(fromRaw<CmdScrollZoomSpeed>(text)) << text;
        EXPECT_FALSE(fromRaw<SmoothScrollSpeed>(text)) << text;
        EXPECT_FALSE(fromRaw<SmoothScrollSmoothness>(text)) << text;
    }
}

TEST(ScrollZoomShortcutModifier, RawTextsTitlesFlagsAndOrder) {
    struct Case {
        ScrollZoomShortcutModifier modifier;
        const char* raw;
        const char* title;
        std::uint64_t flag;
        int sortOrder;
    };
    const Case cases[] = {
        {ScrollZoomShortcutModifier::command, "command", "Cmd", 0x100000, 0},
        {ScrollZoomShortcutModifier::option, "option", "Option", 0x80000, 1},
        {ScrollZoomShortcutModifier::control, "control", "Control", 0x40000, 2},
        {ScrollZoomShortcutModifier::shift, "shift", "Shift", 0x20000, 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allCases<ScrollZoomShortcutModifier>()[i], c.modifier);
        EXPECT_EQ(rawValue(c.modifier), c.raw);
        EXPECT_EQ(fromRaw<ScrollZoomShortcutModifier>(c.raw), c.modifier);
        EXPECT_EQ(title(c.modifier), c.title);
        EXPECT_EQ(flag(c.modifier), c.flag);
        EXPECT_EQ(sortOrder(c.modifier), c.sortOrder);
    }
    EXPECT_FALSE(fromRaw<ScrollZoomShortcutModifier>("Command"));
}

TEST(ScrollZoomShortcutModifier, FirstBySortOrder) {
    using M = ScrollZoomShortcutModifier;
    EXPECT_EQ(firstBySortOrder({M::shift, M::option}, M::command), M::option);
    EXPECT_EQ(firstBySortOrder({M::control, M::shift}, M::shift), M::control);
    EXPECT_EQ(firstBySortOrder({M::shift, M::command}, M::shift), M::command);
    EXPECT_EQ(firstBySortOrder({}, M::shift), M::shift);
    EXPECT_EQ(firstBySortOrder({}, M::command), M::command);
}

TEST(ScrollZoomShortcutModifier, SetsAreArraysOfRawTexts) {
    using M = ScrollZoomShortcutModifier;
    const ScrollZoomShortcutModifierSet set{M::shift, M::command};
    const Json encoded = encodeModifierSet(set);
    ASSERT_TRUE(encoded.is_array());
    EXPECT_EQ(decodeModifierSet(encoded), set);
    EXPECT_EQ(encodeModifierSet({}), Json::array());

    struct Case {
        const char* json;
        std::optional<ScrollZoomShortcutModifierSet> expected;
    };
    const Case cases[] = {
        {R"(["shift","shift"])", ScrollZoomShortcutModifierSet{M::shift}},
        {R"(["option","command"])", ScrollZoomShortcutModifierSet{M::command, M::option}},
        {R"([])", ScrollZoomShortcutModifierSet{}},
        {R"(["shift","fn"])", std::nullopt},
        {R"(["Shift"])", std::nullopt},
        {R"([1])", std::nullopt},
        {R"([null])", std::nullopt},
        {R"("shift")", std::nullopt},
        {R"({"shift":true})", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<ScrollZoomShortcutModifierSet> decoded;
        try {
            decoded = decodeModifierSet(Json::parse(c.json));
        } catch (const json::DecodeError&) {
        }
        EXPECT_EQ(decoded, c.expected) << c.json;
    }
}

TEST(AppTheme, RawTextsTitlesAndAppearances) {
    struct Case {
        AppTheme theme;
        const char* raw;
        const char* title;
        std::optional<ColorScheme> scheme;
        std::optional<Appearance> appearance;
    };
    const Case cases[] = {
        {AppTheme::system, "system", "System", std::nullopt, std::nullopt},
        {AppTheme::light, "light", "Light", ColorScheme::light, Appearance::aqua},
        {AppTheme::dark, "dark", "Dark", ColorScheme::dark, Appearance::darkAqua},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allCases<AppTheme>()[i], c.theme);
        EXPECT_EQ(rawValue(c.theme), c.raw);
        EXPECT_EQ(fromRaw<AppTheme>(c.raw), c.theme);
        EXPECT_EQ(title(c.theme), c.title);
        EXPECT_EQ(colorScheme(c.theme), c.scheme);
        EXPECT_EQ(nsAppearance(c.theme), c.appearance);
    }
    EXPECT_FALSE(fromRaw<AppTheme>("Dark"));
    EXPECT_EQ(Config::defaultAppTheme, AppTheme::system);
}

TEST(MouseActivityButton, ResolvesPressesAndTargets) {
    using platform::EventType;
    using B = MouseActivityButton;
    struct Case {
        EventType type;
        std::int64_t number;
        std::optional<B> expected;
    };
    const Case presses[] = {
        {EventType::leftMouseDown, 0, B::left},          {EventType::leftMouseDown, 7, B::left},
        {EventType::rightMouseDown, 1, B::right},        {EventType::otherMouseDown, 2, B::middle},
        {EventType::otherMouseDown, 3, B::side},         {EventType::otherMouseDown, 0, B::side},
        {EventType::otherMouseDown, -1, B::side},        {EventType::scrollWheel, 2, std::nullopt},
        {EventType::leftMouseUp, 0, std::nullopt},       {EventType::otherMouseUp, 2, std::nullopt},
        {EventType::otherMouseDragged, 2, std::nullopt},
    };
    for (const auto& c : presses) {
        EXPECT_EQ(resolveActivityButton(c.type, c.number), c.expected)
            << platform::raw(c.type) << "/" << c.number;
    }
    EXPECT_EQ(resolveActivityButton(TargetButton{25, std::nullopt, 200}), B::side);
    EXPECT_EQ(resolveActivityButton(TargetButton{25, 2, 200}), B::middle);
    EXPECT_EQ(resolveActivityButton(TargetButton{1, std::nullopt, 200}), B::left);
    EXPECT_EQ(resolveActivityButton(TargetButton{3, 1, 200}), B::right);
    EXPECT_EQ(resolveActivityButton(TargetButton{22, 0, 200}), std::nullopt);
    EXPECT_EQ(resolveActivityButton(TargetButton{22, std::nullopt, 200}), std::nullopt);
    // A type the window server does not name is a left press; known non-press types stay
    // without a class.
    for (const std::uint32_t unknown : {8u, 9u, 28u, 30u, 99u, 0xFFFFFFFDu}) {
        EXPECT_EQ(resolveActivityButton(TargetButton{unknown, 4, 200}), B::left) << unknown;
    }
    for (const std::uint32_t known : {0u, 2u, 5u, 12u, 26u, 29u, 0xFFFFFFFFu}) {
        EXPECT_EQ(resolveActivityButton(TargetButton{known, 4, 200}), std::nullopt) << known;
    }
}

TEST(MouseActivityButton, TitlesAndRawTexts) {
    using B = MouseActivityButton;
    const std::tuple<B, const char*, const char*> buttons[] = {
        {B::left, "left", "Left"},
        {B::right, "right", "Right"},
        {B::middle, "middle", "Middle"},
        {B::side, "side", "Side"},
    };
    for (const auto& [button, raw, text] : buttons) {
        EXPECT_EQ(rawValue(button), raw);
        EXPECT_EQ(title(button), text);
    }
    EXPECT_EQ(rawValue(MouseActivityKind::protectedClick), "protectedClick");
    EXPECT_EQ(rawValue(MouseActivityKind::preventedDoubleClick), "preventedDoubleClick");
    EXPECT_EQ(title(MouseActivityKind::protectedClick), "Protected click");
    EXPECT_EQ(title(MouseActivityKind::preventedDoubleClick), "Prevented repeat");
    EXPECT_EQ(iconName(MouseActivityKind::protectedClick), "cursorarrow.click");
    EXPECT_EQ(iconName(MouseActivityKind::preventedDoubleClick), "shield.fill");
    EXPECT_FALSE(fromRaw<MouseActivityKind>("ProtectedClick"));
    EXPECT_FALSE(fromRaw<MouseActivityButton>("wheel"));
}

}  // namespace
}  // namespace clikora
