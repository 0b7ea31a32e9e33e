#include <gtest/gtest.h>

#include "app/AboutPageContent.h"
#include "platform/sim/MemoryBundle.h"

namespace clikora {
namespace {

using platform::PropertyValue;

TEST(AboutPageContent, VersionTextFromTheBundle) {
    struct Case {
        const char* what;
        std::optional<PropertyValue> shortVersion;
        std::optional<PropertyValue> build;
        const char* expected;
    };
    const Case cases[] = {
        {"both", PropertyValue("2.1"), PropertyValue("45"), "Version 2.1 (45)"},
        {"no build", PropertyValue("2.1"), std::nullopt, "Version 2.1 (?)"},
        {"neither", std::nullopt, std::nullopt, "Version Unknown (?)"},
        {"empty short version stays empty", PropertyValue(""), PropertyValue("7"), "Version  (7)"},
        {"not text", PropertyValue(std::int64_t{3}), PropertyValue(true), "Version Unknown (?)"},
        {"not trimmed", PropertyValue(" 1.0 "), PropertyValue("1"), "Version  1.0  (1)"},
    };
    for (const auto& c : cases) {
        platform::sim::MemoryBundle bundle;
        bundle.removeInfo("CFBundleShortVersionString");
        bundle.removeInfo("CFBundleVersion");
        if (c.shortVersion) bundle.setInfo("CFBundleShortVersionString", *c.shortVersion);
        if (c.build) bundle.setInfo("CFBundleVersion", *c.build);
        EXPECT_EQ(about::versionText(bundle), c.expected) << c.what;
    }
}

TEST(AboutPageContent, LinksOnTheProductSite) {
    const auto links = about::links();
    const std::pair<const char*, const char*> expected[] = {
        {"Official Website", "https://clikora.app"},
        {"Report Issue", "https://clikora.app/report-issue?type=issue"},
        {"Request Feature", "https://clikora.app/report-issue?type=feature"},
        {"Contact Support", "https://clikora.app/#contact"},
        {"Terms of Service", "https://clikora.app/tos"},
    };
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].title, expected[i].first);
        EXPECT_EQ(links[i].url, expected[i].second);
    }
}

TEST(AboutPageContent, UpdateLineWhileAVersionIsKnown) {
    EXPECT_EQ(about::updateLine(std::nullopt), std::nullopt);
    EXPECT_EQ(about::updateLine("3.0"), "New version 3.0 available");
    EXPECT_EQ(about::updateLine(""), "New version  available");
}

}  // namespace
}  // namespace clikora
