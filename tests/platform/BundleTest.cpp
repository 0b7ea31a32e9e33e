#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/PropertyValuePrinter.h"
#include "platform/linux/ProcessBundle.h"
#include "platform/linux/ProgramFiles.h"
#include "platform/sim/MemoryBundle.h"
#include "settings/Config.h"

namespace clikora::platform {
namespace {

namespace fs = std::filesystem;
using linux::ProcessBundle;
using Info = std::map<std::string, PropertyValue, std::less<>>;

TEST(ProcessBundle, ParseInfoReadsEveryKindAndDropsNulls) {
    const Info info = ProcessBundle::parseInfo(R"({
        "CFBundleShortVersionString": "2.1",
        "Build": 57,
        "Negative": -4,
        "Ratio": 0.5,
        "Flag": true,
        "Missing": null,
        "List": [1, null, "two"],
        "Nested": {"inner": {"deep": "x"}, "gone": null}
    })");
    const Info expected{
        {"CFBundleShortVersionString", "2.1"},
        {"Build", 57},
        {"Negative", -4},
        {"Ratio", 0.5},
        {"Flag", true},
        {"List", PropertyValue::Array{PropertyValue(1), PropertyValue("two")}},
        {"Nested", PropertyValue::Dictionary{{"inner", PropertyValue::Dictionary{{"deep", "x"}}}}},
    };
    EXPECT_EQ(info, expected);
}

TEST(ProcessBundle, ParseInfoOfAnythingButAnObjectIsEmpty) {
    for (const char* text : {"", "not json", "[1, 2]", "\"text\"", "{\"a\": 1", "null"}) {
        EXPECT_TRUE(ProcessBundle::parseInfo(text).empty()) << text;
    }
}

TEST(ProcessBundle, ParseInfoKeepsTheSignOfHugeNumbers) {
    const Info info = ProcessBundle::parseInfo(R"({"Huge": 18446744073709551615})");
    ASSERT_EQ(info.count("Huge"), 1u);
    const auto number = info.at("Huge").numberValue();
    ASSERT_TRUE(number);
    EXPECT_GT(*number, 1e19);
}

TEST(ProcessBundle, KernelReleaseGivesItsLeadingNumbers) {
    const std::pair<const char*, OperatingSystemVersion> cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0}},
        {"5.15.153.1-microsoft-standard-WSL2", {5, 15, 153}},
        {"6.8-rc3", {6, 8, 0}},
        {"6", {6, 0, 0}},
        {"", {0, 0, 0}},
        {"x.1.2", {0, 0, 0}},
        {"99999999999999999999999.1.2", {999999, 1, 2}},
    };
    for (const auto& [release, expected] : cases) {
        const auto version = ProcessBundle::kernelReleaseVersion(release);
        EXPECT_EQ(version, expected) << release;
    }
}

class ProcessBundleTest : public ::testing::Test {
protected:
    ProcessBundleTest() {
        std::string pattern = ::testing::TempDir() + "clikora-bundle-XXXXXX";
        directory_ = ::mkdtemp(pattern.data());
    }
    ~ProcessBundleTest() override {
        std::error_code error;
        fs::remove_all(directory_, error);
    }
    void write(const std::string& name, const std::string& contents) {
        std::ofstream(directory_ / name) << contents;
    }
    fs::path directory_;
};

TEST_F(ProcessBundleTest, ReadsInformationAndResourcesFromItsFolder) {
    write("Info.json", R"({"CFBundleVersion": "57", "PostHogHost": 3})");
    write("DeviceCatalog.json", "{}");
    fs::create_directory(directory_ / "Folder.json");
    const ProcessBundle bundle(directory_);
    EXPECT_EQ(bundle.resourcesPath(), directory_);
    EXPECT_EQ(bundle.infoValue("CFBundleVersion"), PropertyValue("57"));
    EXPECT_EQ(bundle.infoValue("PostHogHost"), PropertyValue(3));
    EXPECT_FALSE(bundle.infoValue("CFBundleShortVersionString"));
    EXPECT_EQ(bundle.resourcePath("DeviceCatalog", "json"), directory_ / "DeviceCatalog.json");
    EXPECT_FALSE(bundle.resourcePath("DeviceCatalog", "plist"));
    EXPECT_FALSE(bundle.resourcePath("Folder", "json"));  // only regular files
    EXPECT_EQ(bundle.operatingSystemName(), "Linux");
    EXPECT_FALSE(bundle.operatingSystemVersionString().empty());
}

TEST_F(ProcessBundleTest, WithoutInformationFileThereAreNoKeys) {
    const ProcessBundle bundle(directory_ / "missing");
    EXPECT_FALSE(bundle.infoValue("CFBundleVersion"));
    write("Info.json", "{ broken");
    EXPECT_FALSE(ProcessBundle(directory_).infoValue("CFBundleVersion"));
}

TEST_F(ProcessBundleTest, ResourcesFolderCanBeSetByTheEnvironment) {
    write("Info.json", R"({"CFBundleShortVersionString": "9.9"})");
    ::setenv("CLIKORA_RESOURCES_DIR", directory_.c_str(), 1);
    const ProcessBundle bundle;
    ::unsetenv("CLIKORA_RESOURCES_DIR");
    EXPECT_EQ(bundle.resourcesPath(), directory_);
    EXPECT_EQ(bundle.infoValue("CFBundleShortVersionString"), PropertyValue("9.9"));
    // Otherwise the folder that goes with the executable.
    EXPECT_EQ(ProcessBundle().resourcesPath(), linux::ProgramFiles::current().resources);
}

TEST_F(ProcessBundleTest, EnvironmentIsTheProcessEnvironment) {
    const ProcessBundle bundle(directory_);
    ::setenv("CLIKORA_TEST_VARIABLE", "  value ", 1);
    EXPECT_EQ(bundle.environmentValue("CLIKORA_TEST_VARIABLE"), "  value ");
    ::setenv("CLIKORA_TEST_VARIABLE", "", 1);
    EXPECT_EQ(bundle.environmentValue("CLIKORA_TEST_VARIABLE"), "");
    ::unsetenv("CLIKORA_TEST_VARIABLE");
    EXPECT_FALSE(bundle.environmentValue("CLIKORA_TEST_VARIABLE"));
}

TEST(ProcessBundle, ShippedInformationKeysAreText) {
    // The configuration reads these keys only as text; a number would be ignored.
    const ProcessBundle bundle(fs::path(CLIKORA_TEST_FIXTURES) / ".." / ".." / "resources");
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const auto value = bundle.infoValue(key);
        ASSERT_TRUE(value) << key;
        EXPECT_TRUE(value->isString()) << key;
    }
}

// Shipped information would win over the environment, so the analytics service is left to the
// environment and the built-in defaults.
TEST(ProcessBundle, ShippedInformationLeavesTheAnalyticsServiceToTheEnvironment) {
    const ProcessBundle bundle(fs::path(CLIKORA_TEST_FIXTURES) / ".." / ".." / "resources");
    ::setenv("POSTHOG_HOST", "https://analytics.example", 1);
    ::setenv("POSTHOG_PROJECT_ID", "42", 1);
    ::setenv("POSTHOG_PROJECT_TOKEN", "phc_environment", 1);
    EXPECT_EQ(Config::postHogHost(bundle), "https://analytics.example");
    EXPECT_EQ(Config::postHogProjectID(bundle), "42");
    EXPECT_EQ(Config::postHogProjectToken(bundle), "phc_environment");
    for (const char* name : {"POSTHOG_HOST", "POSTHOG_PROJECT_ID", "POSTHOG_PROJECT_TOKEN"}) {
        ::unsetenv(name);
    }
    EXPECT_EQ(Config::postHogHost(bundle), Config::defaultPostHogHost);
    EXPECT_EQ(Config::postHogProjectID(bundle), Config::defaultPostHogProjectID);
    EXPECT_EQ(Config::postHogProjectToken(bundle), "");
}

TEST(MemoryBundle, AnswersWhatTheTestSets) {
    sim::MemoryBundle bundle;
    EXPECT_FALSE(bundle.infoValue("Key"));
    EXPECT_FALSE(bundle.environmentValue("HOME"));  // not the real environment
    bundle.setInfo("Key", 1);
    bundle.setInfo("Key", "text");
    bundle.setEnvironment("NAME", "value");
    bundle.setOperatingSystemVersion("Test OS 2");
    bundle.setResourcesPath("/nowhere");
    EXPECT_EQ(bundle.infoValue("Key"), PropertyValue("text"));
    EXPECT_EQ(bundle.environmentValue("NAME"), "value");
    EXPECT_EQ(bundle.operatingSystemVersionString(), "Test OS 2");
    EXPECT_EQ(bundle.operatingSystemName(), "Linux");
    EXPECT_EQ(bundle.resourcesPath(), fs::path("/nowhere"));
    EXPECT_FALSE(bundle.resourcePath("Info", "json"));
    bundle.removeInfo("Key");
    bundle.unsetEnvironment("NAME");
    EXPECT_FALSE(bundle.infoValue("Key"));
    EXPECT_FALSE(bundle.environmentValue("NAME"));
}

}  // namespace
}  // namespace clikora::platform
