#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "ui/PageHeader.h"
#include "ui/PageTestSupport.h"
#include "ui/SettingsCard.h"
#include "ui/SettingsPage.h"
#include "ui/SettingsToggleRow.h"
#include "ui/SwitchButton.h"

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

TEST(SettingsBlocks, ToggleRowsShowASwitchNamedByTheirTitle) {
    SettingsToggleRow row(QStringLiteral("Launch at login"));
    SwitchButton* toggle = row.toggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->accessibleName(), "Launch at login");
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_TRUE(toggle->text().isEmpty());
}

TEST(SettingsBlocks, TheSwitchAnswersTheKeyboardOnceFocused) {
    QWidget window;
    auto* toggle = new SwitchButton(&window);
    QSignalSpy flips(toggle, &QAbstractButton::toggled);
    window.show();
    QApplication::setActiveWindow(&window);
    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(toggle->hasFocus());
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(toggle, &space);
    }
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(flips.count(), 1);
    EXPECT_NE(toggle->focusPolicy() & Qt::TabFocus, 0);
}

// Drawn from the palette it has when painted: a new palette needs no call of its own.
TEST(SettingsBlocks, TheSwitchPaintsItsTrackFromItsPalette) {
    SwitchButton toggle;
    toggle.resize(toggle.sizeHint());
    toggle.setChecked(true);
    auto trackColour = [&toggle] {
        const QImage image = toggle.grab().toImage();
        // Left of the knob, halfway down: the track.
        return image.pixelColor(image.width() / 5, image.height() / 2);
    };
    for (const QColor accent : {QColor(10, 132, 255), QColor(200, 40, 90)}) {
        QPalette palette = toggle.palette();
        palette.setColor(QPalette::Highlight, accent);
        toggle.setPalette(palette);
        const QColor drawn = trackColour();
        EXPECT_NEAR(drawn.red(), accent.red(), 3);
        EXPECT_NEAR(drawn.green(), accent.green(), 3);
        EXPECT_NEAR(drawn.blue(), accent.blue(), 3);
    }
    toggle.setChecked(false);
    const QColor off = trackColour();
    EXPECT_FALSE(off.red() == 200 && off.green() == 40 && off.blue() == 90);
}

// The card's outline is whole on all four sides at every scale, also where the card starts
// between two device pixels (at 1.5, a card one point down starts at 1.5 pixels).
TEST(SettingsBlocks, TheCardOutlineIsWholeAtFractionalScales) {
    SettingsCard card;
    card.contentLayout()->addWidget(new QLabel(QStringLiteral("content")));
    card.resize(300, 80);
    const QColor window = card.palette().color(QPalette::Window);
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        QImage drawn(QSize(302, 82) * scale, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(scale);
        drawn.fill(window);
        card.render(&drawn, QPoint(1, 1));
        const auto ink = [&](int x, int y) {
            return contrastRatio(drawn.pixelColor(x, y), window) > 1.15;
        };
        // The card's first and last device pixels on each side, half way along it.
        const int first = int(scale);
        const int lastX = int(301 * scale) - 1;
        const int lastY = int(81 * scale) - 1;
        const int midX = drawn.width() / 2;
        const int midY = drawn.height() / 2;
        EXPECT_TRUE(ink(midX, first) || ink(midX, first + 1)) << "top at " << scale;
        EXPECT_TRUE(ink(midX, lastY) || ink(midX, lastY - 1)) << "bottom at " << scale;
        EXPECT_TRUE(ink(first, midY) || ink(first + 1, midY)) << "left at " << scale;
        EXPECT_TRUE(ink(lastX, midY) || ink(lastX - 1, midY)) << "right at " << scale;
    }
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
