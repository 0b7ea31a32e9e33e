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
        return opens;
    }
    std::vector<std::string> opened;
    bool opens = true;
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
            bundle, opener, updates.availableVersion, [this] { ++checks; }, nullptr,
            [this](std::string_view title, const std::string& message) {
                alerts.emplace_back(std::string(title), message);
            }});
        page->resize(900, 800);
        page->show();
    }

    platform::sim::MemoryBundle bundle;
    RecordingOpener opener;
    UpdateStore updates;
    int checks = 0;
    std::vector<std::pair<std::string, std::string>> alerts;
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
    EXPECT_TRUE(alerts.empty());
}

TEST_F(AboutPageTest, ALinkThatCannotBeOpenedSaysSo) {
    opener.opens = false;
    auto* row = child<QAbstractButton>(page.get(), "link3");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Couldn\u2019t Open Link");
    EXPECT_EQ(alerts[0].second,
              "The browser could not be opened for https://clikora.app/#contact.");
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
