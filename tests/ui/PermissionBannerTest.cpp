// The permission banner follows the real settings store over the simulated permission.
#include "ui/PermissionBanner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MainWindowWorld.h"

namespace clikora::testing {
namespace {

class PermissionBannerTest : public ::testing::Test, protected MainWindowWorld {
protected:
    // The General page comes from another factory: a stand-in that places the banner as that
    // page does, below its header.
    ui::ContentView& showWithGeneralStandIn() {
        ui::ContentView::Pages pages;
        pages.general = [](ui::ContentView& owner) {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLabel("General", page));
            layout->addWidget(owner.permissionBanner(page));
            return page;
        };
        return showWindow(pages);
    }

    ui::PermissionBanner* banner(MainSection section) {
        return view->page(section)->findChild<ui::PermissionBanner*>("permissionBanner");
    }
};

TEST_F(PermissionBannerTest, FeaturesAndGeneralShowItOnlyWhileThePermissionIsMissing) {
    accessibility.setTrusted(false);
    showWithGeneralStandIn();
    for (const MainSection section : {MainSection::features, MainSection::general}) {
        view->model().selectedSection.set(section);
        ASSERT_NE(banner(section), nullptr);
        EXPECT_TRUE(banner(section)->isVisible());
        EXPECT_EQ(banner(section)->findChild<QLabel*>("permissionTitle")->text(),
                  "Accessibility Access Needed");
        EXPECT_EQ(banner(section)->findChild<QLabel*>("permissionMessage")->text(),
                  "Grant access so Clikora can monitor mouse input.");
    }
    accessibility.setTrusted(true);
    appState->checkAccessibility(false);
    for (const MainSection section : {MainSection::features, MainSection::general}) {
        view->model().selectedSection.set(section);
        EXPECT_FALSE(banner(section)->isVisible());
    }
}

TEST_F(PermissionBannerTest, CheckBeforeGrantingKeepsItAndAfterGrantingRemovesIt) {
    accessibility.setTrusted(false);
    showWithGeneralStandIn();
    ui::PermissionBanner* shown = banner(MainSection::features);
    interceptor.calls.clear();

    auto* result = shown->findChild<QLabel*>("permissionCheckResult");
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isVisible());
    shown->checkButton()->click();
    EXPECT_EQ(accessibility.promptCount(), 1);
    EXPECT_TRUE(shown->isVisible());
    // The banner says what the check found.
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->text(), "Access is still missing. \"Settings\" tells how to grant it.");
    EXPECT_FALSE(appState->accessibilityGranted.get());
    EXPECT_EQ(count("accessibility_granted"), 0u);
    EXPECT_EQ(interceptor.count<RecordingInterceptor::Stop>(), 1u);  // applied again, still off

    accessibility.setTrusted(true);
    shown->checkButton()->click();
    EXPECT_EQ(accessibility.promptCount(), 2);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(appState->accessibilityGranted.get());
    EXPECT_EQ(count("accessibility_granted"), 1u);
}

// On Linux there is no settings pane to open: "Settings" explains the udev rule with the
// platform's command for it and changes nothing.
TEST_F(PermissionBannerTest, SettingsExplainsHowToGrantAccess) {
    accessibility.setTrusted(false);
    const std::string installed = "sudo /usr/local/libexec/clikora/install-udev-rules.sh";
    bundle.setAccessGrantCommand(installed);
    showWithGeneralStandIn();
    const auto openGuide = [&] {
        banner(MainSection::features)->settingsButton()->click();
        QMessageBox* guide = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == "permissionGuideAlert" && top->isVisible()) {
                guide = qobject_cast<QMessageBox*>(top);
            }
        }
        return guide;
    };
    QMessageBox* guide = openGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(guide->informativeText().contains(
        QString::fromStdString("Install the rule once:\n\n    " + installed + "\n\n")))
        << guide->informativeText().toStdString();
    EXPECT_FALSE(guide->informativeText().contains("scripts/"));
    EXPECT_EQ(accessibility.promptCount(), 0);
    EXPECT_FALSE(appState->accessibilityGranted.get());
    press(guide, Qt::Key_Escape);
    EXPECT_FALSE(guide->isVisible());

    // Without a command (a build folder outside its checkout) the script is named where it
    // stands, and where to run it from is said.
    bundle.setAccessGrantCommand(std::nullopt);
    guide = openGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->informativeText().contains(
        "from Clikora's source folder:\n\n    sudo scripts/install-udev-rules.sh\n\n"))
        << guide->informativeText().toStdString();
    press(guide, Qt::Key_Escape);
}

// A banner made before its page takes it in shows with the page, and never as a window.
TEST_F(PermissionBannerTest, ABannerWithoutAParentYetOpensNoWindow) {
    accessibility.setTrusted(false);
    auto& content = showWindow();
    std::unique_ptr<ui::PermissionBanner> loose(content.permissionBanner(nullptr));
    EXPECT_FALSE(loose->isVisible());
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(loose.get());
    page.show();
    EXPECT_TRUE(loose->isVisible());
    layout->removeWidget(loose.get());
    loose->setParent(nullptr);
}

}  // namespace
}  // namespace clikora::testing
