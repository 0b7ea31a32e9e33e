// The sections of the main window and the sidebar's rules, without a window.
#include "app/MainSection.h"

#include <gtest/gtest.h>

#include "app/ContentViewModel.h"
#include "app/SidebarRules.h"
#include "platform/sim/MemoryBundle.h"

namespace clikora {
namespace {

TEST(MainSection, TitlesSymbolsAndRawValues) {
    const struct {
        MainSection section;
        const char* raw;
        const char* title;
        const char* icon;
    } cases[] = {{MainSection::features, "features", "Features", "computermouse"},
                 {MainSection::general, "general", "General", "gearshape"},
                 {MainSection::devices, "devices", "Devices", "cable.connector"},
                 {MainSection::activity, "activity", "Activity", "chart.bar"},
                 {MainSection::about, "about", "About", "info.circle"}};
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.section), c.raw);
        EXPECT_EQ(fromRaw<MainSection>(c.raw), c.section);
        EXPECT_EQ(title(c.section), c.title);
        EXPECT_EQ(iconName(c.section), c.icon);
    }
    EXPECT_EQ(fromRaw<MainSection>("Features"), std::nullopt);
    EXPECT_EQ(fromRaw<MainSection>(""), std::nullopt);
}

TEST(MainSection, TheSidebarListsGeneralFirst) {
    EXPECT_EQ(availableMainSections,
              (std::array{MainSection::general, MainSection::features, MainSection::devices,
                          MainSection::activity, MainSection::about}));
}

TEST(SidebarRules, OnlyAboutCarriesTheUpdateMarkAndAnyVersionCounts) {
    for (const MainSection section : allMainSections) {
        const bool about = section == MainSection::about;
        EXPECT_EQ(showsUpdateMark(section, std::string("3.0")), about);
        EXPECT_EQ(showsUpdateMark(section, std::string()), about);
        EXPECT_FALSE(showsUpdateMark(section, std::nullopt));
    }
}

TEST(SidebarRules, VersionTextFromTheBundle) {
    platform::sim::MemoryBundle bundle;
    bundle.removeInfo("CFBundleShortVersionString");
    EXPECT_EQ(appShortVersionText(bundle), "Version Unknown");
    bundle.setInfo("CFBundleShortVersionString", std::int64_t(3));  // not text
    EXPECT_EQ(appShortVersionText(bundle), "Version Unknown");
    bundle.setInfo("CFBundleShortVersionString", std::string("1.0"));
    EXPECT_EQ(appShortVersionText(bundle), "Version 1.0");
}

TEST(ContentViewModel, UpdateErrorMessage) {
    EXPECT_EQ(ContentViewModel::updateErrorMessage(std::string("No answer.")), "No answer.");
    EXPECT_EQ(ContentViewModel::updateErrorMessage(std::string()), "");
    EXPECT_EQ(ContentViewModel::updateErrorMessage(std::nullopt),
              "The setting could not be changed.");
}

}  // namespace
}  // namespace clikora
