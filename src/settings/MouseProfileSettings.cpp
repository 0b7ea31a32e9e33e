#include "settings/MouseProfileSettings.h"

namespace clikora {

MouseProfileSettings MouseProfileSettings::normalized() const {
    MouseProfileSettings copy = *this;
    copy.cmdScrollZoomShortcutModifiers = {
        firstBySortOrder(cmdScrollZoomShortcutModifiers, ScrollZoomShortcutModifier::command)};
    copy.horizontalScrollShortcutModifiers = {
        firstBySortOrder(horizontalScrollShortcutModifiers, ScrollZoomShortcutModifier::shift)};
    if (!copy.safariNavigationEnabled) {
        copy.safariNavigationEnabled = Config::defaultSafariNavigationEnabled;
    }
    return copy;
}

json::Json MouseProfileSettings::toJson() const {
    using json::encodeDouble;
    json::Json object = {
        {"targetedButtons", json::encodeArray(targetedButtons)},
        {"fixDoubleClicksEnabled", fixDoubleClicksEnabled},
        {"cmdScrollZoomEnabled", cmdScrollZoomEnabled},
        {"cmdScrollZoomSpeed", rawValue(cmdScrollZoomSpeed)},
        {"cmdScrollZoomCustomSpeed", encodeDouble(cmdScrollZoomCustomSpeed)},
        {"cmdScrollZoomShortcutModifiers", encodeModifierSet(cmdScrollZoomShortcutModifiers)},
        {"smoothScrollEnabled", smoothScrollEnabled},
        {"smoothScrollSpeed", rawValue(smoothScrollSpeed)},
        {"smoothScrollSmoothness", rawValue(smoothScrollSmoothness)},
        {"smoothScrollCustomSpeed", encodeDouble(smoothScrollCustomSpeed)},
        {"smoothScrollCustomSmoothness", encodeDouble(smoothScrollCustomSmoothness)},
        {"shiftHorizontalScrollEnabled", shiftHorizontalScrollEnabled},
        {"shiftHorizontalScrollSpeed", rawValue(shiftHorizontalScrollSpeed)},
        {"shiftHorizontalScrollCustomSpeed", encodeDouble(shiftHorizontalScrollCustomSpeed)},
        {"horizontalScrollShortcutModifiers", encodeModifierSet(horizontalScrollShortcutModifiers)},
        {"showMenuBarIcon", showMenuBarIcon},
        {"launchAtLogin", launchAtLogin},
    };
    if (safariNavigationEnabled) object["safariNavigationEnabled"] = *safariNavigationEnabled;
    return object;
}

MouseProfileSettings MouseProfileSettings::fromJson(const json::Json& value) {
    using namespace json;
    MouseProfileSettings s;
    s.targetedButtons =
        decodeArray<TargetButton>(member(value, "targetedButtons"), maxTargetedButtons);
    s.fixDoubleClicksEnabled = decodeBool(member(value, "fixDoubleClicksEnabled"));
    s.cmdScrollZoomEnabled = decodeBool(member(value, "cmdScrollZoomEnabled"));
    s.cmdScrollZoomSpeed = decodeEnum<CmdScrollZoomSpeed>(member(value, "cmdScrollZoomSpeed"));
    s.cmdScrollZoomCustomSpeed = decodeDouble(member(value, "cmdScrollZoomCustomSpeed"));
    s.cmdScrollZoomShortcutModifiers =
        decodeModifierSet(member(value, "cmdScrollZoomShortcutModifiers"));
    s.smoothScrollEnabled = decodeBool(member(value, "smoothScrollEnabled"));
    s.smoothScrollSpeed = decodeEnum<SmoothScrollSpeed>(member(value, "smoothScrollSpeed"));
    s.smoothScrollSmoothness =
        decodeEnum<SmoothScrollSmoothness>(member(value, "smoothScrollSmoothness"));
    s.smoothScrollCustomSpeed = decodeDouble(member(value, "smoothScrollCustomSpeed"));
    s.smoothScrollCustomSmoothness = decodeDouble(member(value, "smoothScrollCustomSmoothness"));
    s.shiftHorizontalScrollEnabled = decodeBool(member(value, "shiftHorizontalScrollEnabled"));
    s.shiftHorizontalScrollSpeed =
        decodeEnum<SmoothScrollSpeed>(member(value, "shiftHorizontalScrollSpeed"));
    s.shiftHorizontalScrollCustomSpeed =
        decodeDouble(member(value, "shiftHorizontalScrollCustomSpeed"));
    s.horizontalScrollShortcutModifiers =
        decodeModifierSet(member(value, "horizontalScrollShortcutModifiers"));
    s.safariNavigationEnabled = std::nullopt;
    if (auto* safari = optionalMember(value, "safariNavigationEnabled")) {
        s.safariNavigationEnabled = decodeBool(*safari);
    }
    s.showMenuBarIcon = decodeBool(member(value, "showMenuBarIcon"));
    s.launchAtLogin = decodeBool(member(value, "launchAtLogin"));
    return s;
}

std::size_t MouseProfileSettings::excessTargetedButtons(const json::Json& value) {
    const json::Json* buttons =
        value.is_object() ? json::optionalMember(value, "targetedButtons") : nullptr;
    if (!buttons || !buttons->is_array() || buttons->size() <= maxTargetedButtons) return 0;
    return buttons->size() - maxTargetedButtons;
}

}  // namespace clikora
