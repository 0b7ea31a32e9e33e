#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include "state/AppStateTestSupport.h"
#include "ui/GeneralPage.h"
#include "ui/PageTestSupport.h"
#include "ui/SettingsToggleRow.h"

namespace clikora::testing {
namespace {

using ui::GeneralPage;
using ui::SettingsToggleRow;

class GeneralPageTest : public AppStateFixture {
protected:
    void open(QWidget* banner = nullptr) {
        store = makeStore();
        page = std::make_unique<GeneralPage>(*store, banner);
    }
    SettingsToggleRow* row(const char* name) { return child<SettingsToggleRow>(page.get(), name); }
    QAbstractButton* theme(const char* raw) {
        return child<QAbstractButton>(page.get(), (std::string("theme_") + raw).c_str());
    }

    std::unique_ptr<AppState> store;
    std::unique_ptr<GeneralPage> page;
};

TEST_F(GeneralPageTest, SwitchesWriteTheStoreAndFollowIt) {
    struct Case {
        const char* row;
        Property<bool> AppState::*property;
    };
    const Case cases[] = {
        {"launchAtLogin", &AppState::launchAtLogin},
        {"showMenuBarIcon", &AppState::showMenuBarIcon},
        {"mouseWheelOnly", &AppState::mouseWheelOnly},
        {"analyticsTrackingEnabled", &AppState::analyticsTrackingEnabled},
    };
    open();
    for (const auto& c : cases) {
        auto& property = (*store).*c.property;
        auto* toggle = row(c.row);
        ASSERT_NE(toggle, nullptr) << c.row;
        EXPECT_EQ(toggle->isOn(), property.get()) << c.row;
        toggle->toggle()->click();
        EXPECT_EQ(property.get(), toggle->isOn()) << c.row;
        property.set(!property.get());
        EXPECT_EQ(toggle->isOn(), property.get()) << c.row;
    }
}

TEST_F(GeneralPageTest, SwitchEffectsAreTheStores) {
    open();
    row("launchAtLogin")->toggle()->click();
    EXPECT_EQ(loginItem.calls(), std::vector{platform::sim::SimLoginItem::Call::registerItem});
    EXPECT_TRUE(storedProfiles()[0].settings.launchAtLogin);

    row("analyticsTrackingEnabled")->toggle()->click();
    EXPECT_EQ(analytics.enabledCalls(), std::vector<bool>{false});
    EXPECT_EQ(defaults.object(Config::analyticsTrackingKey), platform::PropertyValue(false));

    row("mouseWheelOnly")->toggle()->click();
    EXPECT_EQ(defaults.object(Config::mouseWheelOnlyKey), platform::PropertyValue(false));
}

TEST_F(GeneralPageTest, ThemeSegments) {
    open();
    EXPECT_TRUE(theme("system")->isChecked());
    ASSERT_EQ(theme("dark")->text(), "Dark");
    theme("dark")->click();
    EXPECT_EQ(store->appTheme.get(), AppTheme::dark);
    EXPECT_EQ(defaults.object(Config::appThemeKey), platform::PropertyValue("dark"));
    store->appTheme.set(AppTheme::light);
    EXPECT_TRUE(theme("light")->isChecked());
    EXPECT_FALSE(theme("dark")->isChecked());
}

TEST_F(GeneralPageTest, ProfileSwitchesFollowTheActiveProfile) {
    MouseProfileSettings hidden;
    hidden.showMenuBarIcon = false;
    hidden.launchAtLogin = true;
    auto a = profile("A", hidden);
    storeProfiles({a}, a.id);
    open();
    EXPECT_FALSE(row("showMenuBarIcon")->isOn());
    EXPECT_TRUE(row("launchAtLogin")->isOn());
    row("mouseWheelOnly")->toggle()->click();
    const bool wheelOnly = store->mouseWheelOnly.get();

    store->addMouseProfile();  // elsewhere: the new profile's defaults show
    EXPECT_TRUE(row("showMenuBarIcon")->isOn());
    EXPECT_FALSE(row("launchAtLogin")->isOn());
    EXPECT_EQ(row("mouseWheelOnly")->isOn(), wheelOnly);
}

TEST_F(GeneralPageTest, BannerOnlyWhileThePermissionIsMissing) {
    accessibility.setTrusted(false);
    auto* banner = new QLabel(QStringLiteral("banner"));
    open(banner);
    page->resize(800, 700);
    page->show();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(page->column()->indexOf(banner), 1);  // right under the header
    accessibility.setTrusted(true);
    store->checkAccessibility(false);
    EXPECT_FALSE(banner->isVisible());
}

}  // namespace
}  // namespace clikora::testing
