#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "platform/UrlOpener.h"
#include "platform/sim/MemoryBundle.h"
#include "ui/AboutPage.h"
#include "ui/PageTestSupport.h"

namespace clikora::testing {
namespace {

struct RecordingOpener final : platform::UrlOpener {
    bool open(std::string_view url) override {
        opened.emplace_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

struct UpdateStore : ObservableStore {
    Property<std::optional<std::string>> availableVersion{*this, std::nullopt};
};

class AboutPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle.setInfo("CFBundleShortVersionString", "2.1");
        bundle.setInfo("CFBundleVersion", "45");
        page = std::make_unique<ui::AboutPage>(ui::AboutPageDependencies{
            bundle, opener, updates.availableVersion, [this] { ++checks; }});
        page->resize(900, 800);
        page->show();
    }

    platform::sim::MemoryBundle bundle;
    RecordingOpener opener;
    UpdateStore updates;
    int checks = 0;
    std::unique_ptr<ui::AboutPage> page;
};

TEST_F(AboutPageTest, NameAndVersion) {
    EXPECT_EQ(child<QLabel>(page.get(), "appName")->text(), "Clikora");
    EXPECT_EQ(child<QLabel>(page.get(), "appVersion")->text(), "Version 2.1 (45)");
}

TEST_F(AboutPageTest, EveryRowOpensItsAddressWhereverItIsClicked) {
    const std::pair<const char*, const char*> links[] = {
        {"Official Website", "https://clikora.app"},
        {"Report Issue", "https://clikora.app/report-issue?type=issue"},
        {"Request Feature", "https://clikora.app/report-issue?type=feature"},
        {"Contact Support", "https://clikora.app/#contact"},
        {"Terms of Service", "https://clikora.app/tos"},
    };
    for (int i = 0; i < 5; ++i) {
        auto* row = child<QAbstractButton>(page.get(), ("link" + std::to_string(i)).c_str());
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(visibleTexts(row).contains(links[i].first));
        opener.opened.clear();
        // On the title, and in the empty room before the chevron.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 40, row->height() / 2));
        EXPECT_EQ(opener.opened, (std::vector<std::string>(2, links[i].second))) << i;
    }
    EXPECT_EQ(checks, 0);
}

TEST_F(AboutPageTest, UpdateRowChecksAndShowsAFoundVersion) {
    auto* row = child<QAbstractButton>(page.get(), "checkForUpdates");
    auto* line = child<QLabel>(page.get(), "updateLine");
    EXPECT_FALSE(line->isVisible());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(opener.opened.empty());

    updates.availableVersion.set("3.0");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "New version 3.0 available");
    updates.availableVersion.set("");
    EXPECT_TRUE(line->isVisible());
    updates.availableVersion.set(std::nullopt);
    EXPECT_FALSE(line->isVisible());
}

}  // namespace
}  // namespace clikora::testing
