#include "settings/Config.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/sim/MemoryBundle.h"
#include "platform/sim/MemoryUserDefaults.h"

namespace clikora {
namespace {

using platform::PropertyValue;
using platform::sim::MemoryBundle;
using platform::sim::MemoryUserDefaults;

TEST(Config, KeysAreTheStoredOnes) {
    const std::pair<std::string_view, const char*> keys[] = {
        {Config::mouseProfilesKey, "mouseProfiles"},
        {Config::activeMouseProfileIDKey, "activeMouseProfileID"},
        {Config::mouseWheelOnlyKey, "com.quenlow.Tarrowby.mouseWheelOnly"},
        {Config::analyticsTrackingKey, "com.quenlow.Tarrowby.analyticsTrackingEnabled"},
        {Config::appThemeKey, "com.quenlow.Tarrowby.appTheme"},
        {Config::selectedMouseDeviceIDKey, "com.quenlow.Tarrowby.selectedMouseDeviceID"},
        {Config::restoreWindowAfterUpdateKey, "com.quenlow.Tarrowby.restoreWindowAfterUpdate"},
    };
    for (const auto& [key, expected] : keys) EXPECT_EQ(key, expected);
    EXPECT_EQ(Config::bundleIdentifier, "com.quenlow.Tarrowby");
    EXPECT_EQ(Config::appName, "Clikora");
    EXPECT_EQ(Config::reportDebounceIssueURL.substr(0, 8), "https://");
    EXPECT_TRUE(Config::reportDebounceIssueURL.ends_with(
        "/report-issue?type=issue&feature=mouse-debounce"));
}

// One analytics setting: how to read it and what it falls back to.
struct Setting {
    const char* infoKey;
    const char* environmentName;
    std::function<std::string(const platform::Bundle&)> read;
    std::string fallback;
};

struct LookupCase {
    const char* what;
    std::optional<PropertyValue> info;
    std::optional<std::string> environment;
    std::optional<std::string> expected;  // none: the setting's default
};

TEST(Config, AnalyticsSettingsComeFromInformationThenEnvironmentThenDefault) {
    const Setting settings[] = {
        {"PostHogProjectToken", "POSTHOG_PROJECT_TOKEN", Config::postHogProjectToken, ""},
        {"PostHogHost", "POSTHOG_HOST", Config::postHogHost,
         std::string(Config::defaultPostHogHost)},
        {"PostHogProjectID", "POSTHOG_PROJECT_ID", Config::postHogProjectID,
         std::string(Config::defaultPostHogProjectID)},
    };
    const LookupCase cases[] = {
        {"information, trimmed", "  phc_abc\n", "env", "phc_abc"},
        {"Unicode blanks trimmed", "\u00A0value\u3000", std::nullopt, "value"},
        {"inner blanks kept", " a b ", std::nullopt, "a b"},
        {"blank information falls through", " \t\n", "from env", "from env"},
        {"empty information falls through", "", "from env", "from env"},
        {"blank information, no environment", "   ", std::nullopt, std::nullopt},
        {"no information, environment trimmed", std::nullopt, "  from env  ", "from env"},
        {"number is not text", 42, "from env", "from env"},
        {"number without environment", 42, std::nullopt, std::nullopt},
        {"dictionary is not text", PropertyValue::Dictionary{{"a", "b"}}, std::nullopt,
         std::nullopt},
        {"blank environment", std::nullopt, " \r\n", std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
        {"no checks on the text", "not a url", std::nullopt, "not a url"},
    };
    for (const auto& setting : settings) {
        for (const auto& c : cases) {
            MemoryBundle bundle;
            if (c.info) bundle.setInfo(setting.infoKey, *c.info);
            if (c.environment) bundle.setEnvironment(setting.environmentName, *c.environment);
            EXPECT_EQ(setting.read(bundle), c.expected.value_or(setting.fallback))
                << setting.infoKey << ": " << c.what;
        }
    }
}

TEST(Config, DefaultsOfTheAnalyticsSettings) {
    MemoryBundle bundle;
    EXPECT_EQ(Config::postHogProjectToken(bundle), "");
    EXPECT_EQ(Config::postHogHost(bundle).substr(0, 8), "https://");
    EXPECT_FALSE(Config::postHogProjectID(bundle).empty());
    EXPECT_EQ(Config::postHogProjectID(bundle).find_first_not_of("0123456789"), std::string::npos);
}

TEST(Config, OptInAndEnablement) {
    struct Case {
        const char* what;
        std::optional<PropertyValue> stored;
        bool optedIn;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, true},
        {"explicit off", false, false},
        {"explicit on", true, true},
        {"zero", 0, false},
        {"text NO", "NO", false},
        {"text YES", "YES", true},
        {"data", platform::Bytes{1}, false},
    };
    for (const auto& c : cases) {
        MemoryUserDefaults defaults;
        if (c.stored) defaults.set(Config::analyticsTrackingKey, *c.stored);
        EXPECT_EQ(Config::isAnalyticsTrackingEnabled(defaults), c.optedIn) << c.what;

        MemoryBundle unconfigured;
        EXPECT_FALSE(Config::isPostHogConfigured(unconfigured));
        EXPECT_FALSE(Config::isPostHogEnabled(unconfigured, defaults)) << c.what;

        MemoryBundle configured;
        configured.setEnvironment("POSTHOG_PROJECT_TOKEN", "phc_token");
        EXPECT_TRUE(Config::isPostHogConfigured(configured));
        EXPECT_EQ(Config::isPostHogEnabled(configured, defaults), c.optedIn) << c.what;
    }
}

TEST(Config, EveryReadIsFresh) {
    MemoryBundle bundle;
    MemoryUserDefaults defaults;
    EXPECT_FALSE(Config::isPostHogEnabled(bundle, defaults));
    bundle.setInfo("PostHogProjectToken", "phc_later");
    EXPECT_TRUE(Config::isPostHogEnabled(bundle, defaults));
    defaults.set(Config::analyticsTrackingKey, false);
    EXPECT_FALSE(Config::isPostHogEnabled(bundle, defaults));
    bundle.removeInfo("PostHogProjectToken");
    EXPECT_EQ(Config::postHogProjectToken(bundle), "");
}

TEST(Config, AppVersionCombinesShortVersionAndBuild) {
    struct Case {
        std::optional<PropertyValue> shortVersion;
        std::optional<PropertyValue> build;
        const char* expected;
    };
    const Case cases[] = {
        {"2.1", "57", "2.1 (57)"},
        {"2.1", "2.1", "2.1"},
        {"", "57", "57"},
        {std::nullopt, "57", "57"},
        {" 2.1 \n", std::nullopt, "2.1"},
        {" 2.1 ", "2.1\t", "2.1"},  // equal once trimmed
        {"2.1", " ", "2.1"},
        {2.1, 57, "unknown"},  // numbers are not text
        {std::nullopt, std::nullopt, "unknown"},
    };
    for (const auto& c : cases) {
        MemoryBundle bundle;
        if (c.shortVersion) bundle.setInfo("CFBundleShortVersionString", *c.shortVersion);
        if (c.build) bundle.setInfo("CFBundleVersion", *c.build);
        EXPECT_EQ(Config::appVersion(bundle), c.expected);
    }
}

}  // namespace
}  // namespace clikora
