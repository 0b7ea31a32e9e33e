#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "ui/PageHeader.h"
#include "ui/PageTestSupport.h"
#include "ui/SettingsCard.h"
#include "ui/SettingsPage.h"
#include "ui/SettingsToggleRow.h"

namespace clikora::ui {
namespace {

using clikora::testing::child;

TEST(SettingsBlocks, EmptySubtitlesShowNoSecondLine) {
    PageHeader bare(QStringLiteral("General"), QString());
    EXPECT_NE(child<QLabel>(&bare, "pageTitle"), nullptr);
    EXPECT_EQ(child<QLabel>(&bare, "pageSubtitle"), nullptr);
    PageHeader full(QStringLiteral("Title"), QStringLiteral("<b>verbatim</b> & more"));
    auto* subtitle = child<QLabel>(&full, "pageSubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);

    SettingsToggleRow row(QStringLiteral("Launch at login"));
    EXPECT_EQ(child<QLabel>(&row, "toggleSubtitle"), nullptr);
    SettingsToggleRow empty(QStringLiteral("Title"), QString());
    EXPECT_EQ(child<QLabel>(&empty, "toggleSubtitle"), nullptr);
}

TEST(SettingsBlocks, SwitchAnnouncesOnlyTheUsersFlip) {
    SettingsToggleRow row(QStringLiteral("Skip trackpad"), QStringLiteral("Explained"));
    QSignalSpy flips(&row, &SettingsToggleRow::toggled);
    row.setOn(true);
    EXPECT_TRUE(row.isOn());
    EXPECT_EQ(flips.count(), 0);
    row.toggle()->click();
    ASSERT_EQ(flips.count(), 1);
    EXPECT_FALSE(flips.at(0).at(0).toBool());
}

TEST(SettingsBlocks, PageColumnIsAtMost700WideAndCentred) {
    SettingsPage page(20);
    auto* card = new SettingsCard;
    card->contentLayout()->addWidget(new QLabel(QStringLiteral("narrow")));
    page.column()->addWidget(card);
    auto* column = child(&page, "pageColumn");
    ASSERT_NE(column, nullptr);

    page.resize(1100, 600);
    page.show();
    page.widget()->layout()->activate();
    EXPECT_EQ(column->width(), 700);
    EXPECT_NEAR(column->x() + column->width() / 2.0, page.viewport()->width() / 2.0, 1.0);
    // The card spans the column inside the margins, however narrow its content.
    EXPECT_EQ(card->width(), 700 - 64);

    page.resize(500, 600);
    page.widget()->layout()->activate();
    EXPECT_EQ(column->width(), page.viewport()->width());
}

}  // namespace
}  // namespace clikora::ui
