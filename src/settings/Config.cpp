#include "settings/Config.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "support/Text.h"

namespace clikora::Config {

namespace {

constexpr bool startsWithBundleIdentifier(std::string_view key) {
    return key.size() > bundleIdentifier.size() + 1 &&
           key.substr(0, bundleIdentifier.size()) == bundleIdentifier &&
           key[bundleIdentifier.size()] == '.';
}
static_assert(startsWithBundleIdentifier(mouseWheelOnlyKey));
static_assert(startsWithBundleIdentifier(analyticsTrackingKey));
static_assert(startsWithBundleIdentifier(appThemeKey));
static_assert(startsWithBundleIdentifier(selectedMouseDeviceIDKey));
static_assert(startsWithBundleIdentifier(restoreWindowAfterUpdateKey));
static_assert(startsWithBundleIdentifier(undecodableMouseProfilesKey));

// The trimmed text of an information key, or empty text when absent, not text or blank.
std::string infoText(const platform::Bundle& bundle, std::string_view key) {
    auto value = bundle.infoValue(key);
    if (!value || !value->isString()) return {};
    return trimmed(*value->asString());
}

std::string lookup(const platform::Bundle& bundle, std::string_view infoKey,
                   std::string_view environmentName, std::string_view fallback) {
    if (auto text = infoText(bundle, infoKey); !text.empty()) return text;
    if (auto env = bundle.environmentValue(environmentName)) {
        if (auto text = trimmed(*env); !text.empty()) return text;
    }
    return std::string(fallback);
}

}  // namespace

std::string postHogProjectToken(const platform::Bundle& bundle) {
    return lookup(bundle, "PostHogProjectToken", "POSTHOG_PROJECT_TOKEN", "");
}

std::string postHogHost(const platform::Bundle& bundle) {
    return lookup(bundle, "PostHogHost", "POSTHOG_HOST", defaultPostHogHost);
}

std::string postHogProjectID(const platform::Bundle& bundle) {
    return lookup(bundle, "PostHogProjectID", "POSTHOG_PROJECT_ID", defaultPostHogProjectID);
}

bool isOwnSettingsKey(std::string_view key) {
    if (key == undecodableMouseProfilesKey) return false;
    return startsWithBundleIdentifier(key) || key == mouseProfilesKey ||
           key == activeMouseProfileIDKey || key == "isActivated" || key == "mouseActivityStats";
}

bool isAnalyticsTrackingEnabled(const platform::UserDefaults& defaults) {
    if (!defaults.objectExists(analyticsTrackingKey)) return true;
    return defaults.boolValue(analyticsTrackingKey);
}

bool isPostHogConfigured(const platform::Bundle& bundle) {
    return !postHogProjectToken(bundle).empty();
}

bool isPostHogEnabled(const platform::Bundle& bundle, const platform::UserDefaults& defaults) {
    return isPostHogConfigured(bundle) && isAnalyticsTrackingEnabled(defaults);
}

std::string appVersion(const platform::Bundle& bundle) {
    const std::string shortVersion = infoText(bundle, "CFBundleShortVersionString");
    const std::string build = infoText(bundle, "CFBundleVersion");
    if (!shortVersion.empty() && !build.empty() && shortVersion != build) {
        return shortVersion + " (" + build + ")";
    }
    if (!shortVersion.empty()) return shortVersion;
    if (!build.empty()) return build;
    return "unknown";
}

}  // namespace clikora::Config
