#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "settings/Config.h"
#include "settings/ScrollZoomShortcutModifier.h"
#include "settings/SettingsPresets.h"
#include "settings/TargetButton.h"
#include "support/JsonCoding.h"

namespace clikora::platform {
class UserDefaults;
}

namespace clikora {

// Every per-profile feature setting. Custom numbers carry no range check here.
struct MouseProfileSettings {
    // Debounced buttons a profile holds at most: a mouse has a few dozen buttons, and a stored
    // list is outside input. Decoding keeps the first ones and drops the rest.
    static constexpr std::size_t maxTargetedButtons = 32;

    std::vector<TargetButton> targetedButtons;
    bool fixDoubleClicksEnabled = Config::defaultFixDoubleClicksEnabled;
    bool cmdScrollZoomEnabled = Config::defaultCmdScrollZoomEnabled;
    CmdScrollZoomSpeed cmdScrollZoomSpeed = CmdScrollZoomSpeed::medium;
    double cmdScrollZoomCustomSpeed = Config::cmdScrollZoomSensitivity;
    ScrollZoomShortcutModifierSet cmdScrollZoomShortcutModifiers{
        ScrollZoomShortcutModifier::command};
    bool smoothScrollEnabled = Config::defaultSmoothScrollEnabled;
    SmoothScrollSpeed smoothScrollSpeed = SmoothScrollSpeed::medium;
    SmoothScrollSmoothness smoothScrollSmoothness = SmoothScrollSmoothness::medium;
    double smoothScrollCustomSpeed = Config::smoothScrollSpeed;
    double smoothScrollCustomSmoothness = Config::smoothScrollSensitivity;
    bool shiftHorizontalScrollEnabled = Config::defaultShiftHorizontalScrollEnabled;
    SmoothScrollSpeed shiftHorizontalScrollSpeed = SmoothScrollSpeed::medium;
    double shiftHorizontalScrollCustomSpeed = Config::smoothScrollSpeed;
    ScrollZoomShortcutModifierSet horizontalScrollShortcutModifiers{
        ScrollZoomShortcutModifier::shift};
    // May be absent in stored settings; normalisation makes it present.
    std::optional<bool> safariNavigationEnabled = Config::defaultSafariNavigationEnabled;
    bool showMenuBarIcon = Config::defaultShowMenuBarIcon;
    bool launchAtLogin = false;

    // The settings of a new profile.
    static MouseProfileSettings defaults() { return {}; }
    // The first profile's settings, built from an earlier version's flat keys; removes the two
    // single-button keys once it has converted them.
    static MouseProfileSettings legacy(bool launchAtLogin, platform::UserDefaults& defaults);

    // One modifier per set (lowest sort order; empty sets get Command and Shift) and a present
    // Safari flag; nothing else changes.
    MouseProfileSettings normalized() const;

    bool operator==(const MouseProfileSettings&) const = default;

    json::Json toJson() const;
    static MouseProfileSettings fromJson(const json::Json& value);
    // How many buttons fromJson() drops from the settings object `value`.
    static std::size_t excessTargetedButtons(const json::Json& value);
};

}  // namespace clikora
