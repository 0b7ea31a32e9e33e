#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/AppTheme.h"

namespace clikora::platform {
class Bundle;
class UserDefaults;
}  // namespace clikora::platform

// The system-wide fixed values. Computed members take the bundle and the user defaults they
// read, so that every caller (and every test) says which ones it means.
namespace clikora::Config {

// Identity.
inline constexpr std::string_view appName = "Clikora";
inline constexpr std::string_view bundleIdentifier = "com.quenlow.Tarrowby";

// Click debounce (milliseconds).
inline constexpr std::int64_t defaultDebounceTimeMs = 200;
inline constexpr std::int64_t minDebounceTimeMs = 10;
inline constexpr std::int64_t maxDebounceTimeMs = 1000;
inline constexpr std::int64_t debounceStepMs = 10;

// Defaults of user settings.
inline constexpr bool defaultFixDoubleClicksEnabled = false;
inline constexpr bool defaultCmdScrollZoomEnabled = false;
inline constexpr bool defaultSmoothScrollEnabled = false;
inline constexpr bool defaultShiftHorizontalScrollEnabled = false;
inline constexpr bool defaultSafariNavigationEnabled = false;
inline constexpr bool defaultShowMenuBarIcon = true;
inline constexpr bool defaultMouseWheelOnly = true;
inline constexpr bool defaultAnalyticsTrackingEnabled = true;
inline constexpr AppTheme defaultAppTheme = AppTheme::system;
inline constexpr std::string_view defaultMouseProfileName = "Default";

// User-defaults keys. The prefixed ones are the bundle identifier followed by a suffix.
inline constexpr std::string_view mouseProfilesKey = "mouseProfiles";
inline constexpr std::string_view activeMouseProfileIDKey = "activeMouseProfileID";
inline constexpr std::string_view mouseWheelOnlyKey = "com.quenlow.Tarrowby.mouseWheelOnly";
inline constexpr std::string_view analyticsTrackingKey =
    "com.quenlow.Tarrowby.analyticsTrackingEnabled";
inline constexpr std::string_view appThemeKey = "com.quenlow.Tarrowby.appTheme";
inline constexpr std::string_view selectedMouseDeviceIDKey =
    "com.quenlow.Tarrowby.selectedMouseDeviceID";
inline constexpr std::string_view restoreWindowAfterUpdateKey =
    "com.quenlow.Tarrowby.restoreWindowAfterUpdate";
// A stored profile list this version could not read, kept before a migrated profile replaced it.
inline constexpr std::string_view undecodableMouseProfilesKey =
    "com.quenlow.Tarrowby.undecodableMouseProfiles";

// Whether a stored key holds one of the program's own settings: the keys prefixed with the
// bundle identifier and the four without a prefix. The carried-over profile list is no setting
// the program uses; it and keys of other programs are what a settings file too large to hold
// whole gives up first.
bool isOwnSettingsKey(std::string_view key);

// Smooth scrolling: speeds are user-facing speed numbers, smoothness values fractions per frame.
inline constexpr double smoothScrollLowSpeed = 15.0;
inline constexpr double smoothScrollSpeed = 50.0;
inline constexpr double smoothScrollHighSpeed = 70.0;
inline constexpr double smoothScrollLowSensitivity = 0.14;
inline constexpr double smoothScrollSensitivity = 0.17;
inline constexpr double smoothScrollHighSensitivity = 0.05;
inline constexpr double smoothScrollMinSpeed = 1.0;
inline constexpr double smoothScrollMaxSpeed = 150.0;
inline constexpr double smoothScrollMinSensitivity = 0.02;
inline constexpr double smoothScrollMaxSensitivity = 0.3;
inline constexpr double smoothScrollSpeedScale = 13.0;
inline constexpr double smoothScrollStep = 33.6;
inline constexpr double smoothScrollDeadZone = 1.0;
inline constexpr double smoothScrollMinDurationTransition = 0.02;
inline constexpr double smoothScrollMaxDurationTransition = 0.3;

// Modifier and wheel zoom: magnification amounts, times in seconds.
inline constexpr double cmdScrollZoomLowSensitivity = 0.01;
inline constexpr double cmdScrollZoomSensitivity = 0.017;
inline constexpr double cmdScrollZoomHighSensitivity = 0.026;
inline constexpr double cmdScrollZoomMinSensitivity = 0.005;
inline constexpr double cmdScrollZoomMaxSensitivity = 0.1;
inline constexpr double cmdScrollZoomMaxStep = 0.22;
inline constexpr double cmdScrollZoomMaxPending = 0.65;
inline constexpr double cmdScrollZoomSmoothingFactor = 0.24;
inline constexpr double cmdScrollZoomMinFrameStep = 0.0004;
inline constexpr double cmdScrollZoomMaxFrameStep = 0.032;
inline constexpr double cmdScrollZoomFrameInterval = 1.0 / 120.0;
inline constexpr double cmdScrollZoomEndDelay = 0.14;

// Web links: the product web site and pages of it.
inline constexpr std::string_view websiteURL = "https://clikora.app";
inline constexpr std::string_view reportDebounceIssueURL =
    "https://clikora.app/report-issue?type=issue&feature=mouse-debounce";

// Defaults of the analytics settings when neither the bundle nor the environment gives one.
inline constexpr std::string_view defaultPostHogHost = "https://us.i.posthog.com";
inline constexpr std::string_view defaultPostHogProjectID = "0";

// Computed members: read anew at every call.
// Each analytics setting: the information key, else the environment variable, else the default;
// values are trimmed, and a value that is not text or trims to nothing counts as absent.
std::string postHogProjectToken(const platform::Bundle& bundle);
std::string postHogHost(const platform::Bundle& bundle);
std::string postHogProjectID(const platform::Bundle& bundle);
bool isAnalyticsTrackingEnabled(const platform::UserDefaults& defaults);
bool isPostHogConfigured(const platform::Bundle& bundle);
bool isPostHogEnabled(const platform::Bundle& bundle, const platform::UserDefaults& defaults);
// "S (V)" from the short version S and the build V, or whichever exists, or "unknown".
std::string appVersion(const platform::Bundle& bundle);

}  // namespace clikora::Config
