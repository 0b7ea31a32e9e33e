// Building the first profile's settings from the flat keys of an earlier version.
#include <limits>
#include <string>

#include "platform/UserDefaults.h"
#include "settings/MouseProfileSettings.h"

namespace clikora {

namespace {

using platform::UserDefaults;

void readBool(const UserDefaults& defaults, std::string_view key, bool& field) {
    if (auto value = defaults.object(key); value && value->isBool()) field = *value->asBool();
}

template <class E>
void readPreset(const UserDefaults& defaults, std::string_view key, E& field) {
    field = E::medium;
    if (auto value = defaults.object(key); value && value->isString()) {
        field = fromRaw<E>(*value->asString()).value_or(E::medium);
    }
}

// A stored 0 counts as missing; any other number is taken as it is.
void readNumber(const UserDefaults& defaults, std::string_view key, double& field) {
    auto value = defaults.object(key);
    const double number = value ? value->numberValue().value_or(0.0) : 0.0;
    if (number != 0) field = number;
}

void readModifier(const UserDefaults& defaults, std::string_view key,
                  ScrollZoomShortcutModifierSet& field, ScrollZoomShortcutModifier fallback) {
    ScrollZoomShortcutModifierSet known;
    for (const auto& text : defaults.stringList(key).value_or(std::vector<std::string>{})) {
        if (auto modifier = fromRaw<ScrollZoomShortcutModifier>(text)) known.insert(*modifier);
    }
    field = {firstBySortOrder(known, fallback)};
}

std::optional<std::int64_t> storedInteger(const UserDefaults& defaults, std::string_view key) {
    if (auto value = defaults.object(key); value && value->isInteger()) return *value->asInteger();
    return std::nullopt;
}

}  // namespace

MouseProfileSettings MouseProfileSettings::legacy(bool launchAtLogin, UserDefaults& defaults) {
    MouseProfileSettings s = MouseProfileSettings::defaults();

    if (auto value = defaults.object("fixDoubleClicksEnabled"); value && value->isBool()) {
        s.fixDoubleClicksEnabled = *value->asBool();
    } else {
        readBool(defaults, "isActivated", s.fixDoubleClicksEnabled);
    }
    readBool(defaults, "cmdScrollZoomEnabled", s.cmdScrollZoomEnabled);
    readPreset(defaults, "cmdScrollZoomSpeed", s.cmdScrollZoomSpeed);
    readNumber(defaults, "cmdScrollZoomCustomSpeed", s.cmdScrollZoomCustomSpeed);
    readModifier(defaults, "cmdScrollZoomShortcutModifiers", s.cmdScrollZoomShortcutModifiers,
                 ScrollZoomShortcutModifier::command);
    readBool(defaults, "smoothScrollEnabled", s.smoothScrollEnabled);
    readBool(defaults, "shiftHorizontalScrollEnabled", s.shiftHorizontalScrollEnabled);
    readPreset(defaults, "shiftHorizontalScrollSpeedLevel", s.shiftHorizontalScrollSpeed);
    readNumber(defaults, "shiftHorizontalScrollCustomSpeed", s.shiftHorizontalScrollCustomSpeed);
    readPreset(defaults, "smoothScrollSpeedLevel", s.smoothScrollSpeed);
    readPreset(defaults, "smoothScrollSmoothnessLevel", s.smoothScrollSmoothness);
    readNumber(defaults, "smoothScrollCustomSpeed", s.smoothScrollCustomSpeed);
    readNumber(defaults, "smoothScrollCustomSmoothness", s.smoothScrollCustomSmoothness);
    readModifier(defaults, "horizontalScrollShortcutModifiers", s.horizontalScrollShortcutModifiers,
                 ScrollZoomShortcutModifier::shift);
    readBool(defaults, "showMenuBarIcon", s.showMenuBarIcon);

    s.safariNavigationEnabled = Config::defaultSafariNavigationEnabled;
    s.launchAtLogin = launchAtLogin;

    std::optional<std::vector<TargetButton>> buttons;
    if (auto data = defaults.data("targetedButtons")) {
        buttons = json::decodeList<TargetButton>(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()),
            MouseProfileSettings::maxTargetedButtons);
    }
    if (buttons) {
        s.targetedButtons = std::move(*buttons);
    } else if (auto type = storedInteger(defaults, "targetButtonType");
               type && *type >= 0 && *type <= std::numeric_limits<std::uint32_t>::max()) {
        // A type the button cannot hold is left stored and unconverted, so nothing is lost.
        s.targetedButtons = {TargetButton{static_cast<std::uint32_t>(*type),
                                          storedInteger(defaults, "targetButtonNumber"),
                                          Config::defaultDebounceTimeMs}};
        defaults.remove("targetButtonType");
        defaults.remove("targetButtonNumber");
    }
    return s.normalized();
}

}  // namespace clikora
