#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>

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

// The knob ends where the state says, however the state changed: a click and the space bar go
// through the button's own flip, a store's value arrives under a signal blocker.
TEST(SettingsBlocks, TheKnobMovesForAClickTheSpaceBarAndAStoreChange) {
    // A switch drawn in a given state without ever changing it: the picture to compare with.
    auto drawnAt = [](bool on) {
        QWidget window;
        auto* still = new SwitchButton(&window);
        still->resize(still->sizeHint());
        still->setChecked(on);
        window.show();
        return still->grab().toImage();
    };
    const QImage off = drawnAt(false), on = drawnAt(true);
    ASSERT_NE(off, on);

    const std::pair<const char*, std::function<void(SwitchButton&)>> ways[] = {
        {"click", [](SwitchButton& toggle) { QTest::mouseClick(&toggle, Qt::LeftButton); }},
        {"space",
         [](SwitchButton& toggle) {
             toggle.setFocus(Qt::MouseFocusReason);
             QTest::keyClick(&toggle, Qt::Key_Space);
         }},
        {"store",
         [](SwitchButton& toggle) {
             const QSignalBlocker blocker(&toggle);
             toggle.setChecked(!toggle.isChecked());
         }},
    };
    for (const auto& [way, flip] : ways) {
        SCOPED_TRACE(way);
        QWidget window;
        auto* toggle = new SwitchButton(&window);
        toggle->resize(toggle->sizeHint());
        window.show();
        QApplication::setActiveWindow(&window);
        for (const bool expected : {true, false}) {
            flip(*toggle);
            ASSERT_EQ(toggle->isChecked(), expected);
            // The slide to its end, without waiting for it.
            for (auto* motion : toggle->findChildren<QVariantAnimation*>()) {
                if (motion->state() == QAbstractAnimation::Running) {
                    motion->setCurrentTime(motion->totalDuration());
                }
            }
            toggle->clearFocus();
            EXPECT_EQ(toggle->grab().toImage(), expected ? on : off) << (expected ? "on" : "off");
        }
    }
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
