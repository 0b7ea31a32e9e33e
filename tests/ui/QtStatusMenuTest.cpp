// The tray adapter over the menu-bar controller and the real stores, on Qt's offscreen platform:
// the QMenu follows the status menu, texts from outside stay plain, rows are widgets or plain
// entries as the tray allows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include "app/MenuBarWorld.h"
#include "ui/QtStatusBar.h"
#include "ui/QtStatusMenu.h"

namespace clikora::testing {
namespace {

// Pictures for the names the menu uses; none for others.
class DrawnImages final : public ui::MenuImageSource {
public:
    QIcon asset(const QString& name) const override {
        return name.startsWith("brand_") ? drawn(Qt::blue) : QIcon();
    }
    QIcon symbol(const QString& name) const override {
        return name.startsWith("computermouse") || name.endsWith("circle.fill") ||
                       name == "scope" || name == "battery.50" || name == "waveform.path.ecg"
                   ? drawn(Qt::black)
                   : QIcon();
    }

private:
    static QIcon drawn(Qt::GlobalColor colour) {
        QPixmap pixmap(32, 32);
        pixmap.fill(colour);
        return QIcon(pixmap);
    }
};

const std::string kOdd = "<b>x</b>&Quit";

class QtStatusMenuTest : public ::testing::Test, protected MenuBarWorld {
protected:
    void startTray(ui::MenuRowStyle style) {
        tray.emplace(drawn, style);
        bar = &*tray;
        bus.plug(genericWirelessMouse());
        startStores();
        const auto id = devices->connectedDevices.get().at(0).id;
        devices->addDevice(id);
        devices->setMenuBarDisplayMode(MenuBarDeviceDisplayMode::menu, id);
        devices->setDisplayName(kOdd, id);
        state->renameActiveMouseProfile("R&D");
        startMenuBar();
    }
    QMenu* trayMenu() { return ui::trayMenu(*menuBar->statusItem()); }
    QStringList actionNames() {
        QStringList names;
        for (auto* action : trayMenu()->actions()) names << action->objectName();
        return names;
    }
    QAction* action(const QString& name) { return trayMenu()->findChild<QAction*>(name); }
    void click(QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
    void processQtEvents() {
        QCoreApplication::processEvents();
        clock.settle();
    }

    DrawnImages drawn;
    std::optional<ui::QtStatusBar> tray;
};

TEST_F(QtStatusMenuTest, TheTrayMenuMirrorsTheStatusMenuWithNamedControls) {
    startTray(ui::MenuRowStyle::widgets);
    ASSERT_NE(trayMenu(), nullptr);
    const auto id = QString::fromStdString(devices->connectedDevices.get().at(0).id);
    EXPECT_EQ(actionNames(),
              (QStringList{"deviceMenuItem:" + id, "deviceMenuSeparator", "menuItem:Profile",
                           "menuSeparator", "featureToggle:Click debounce",
                           "featureToggle:Zoom with Wheel", "featureToggle:Smooth Scroll",
                           "featureToggle:Horizontal Scroll", "featureToggle:Safari Navigation",
                           "menuSeparator", "menuItem:Open Settings...", "menuSeparator",
                           "menuItem:Quit"}));
    for (auto* widget : trayMenu()->findChildren<QWidget*>()) {
        EXPECT_FALSE(widget->objectName().isEmpty()) << widget->metaObject()->className();
    }

    // Names from outside are shown as they are.
    auto* name = trayMenu()->findChild<QLabel*>("deviceRowName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), kOdd);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    auto* profiles = action("menuItem:Profile")->menu();
    ASSERT_NE(profiles, nullptr);
    ASSERT_EQ(profiles->actions().size(), 1);
    EXPECT_EQ(profiles->actions()[0]->text(), "R&&D");
    EXPECT_TRUE(profiles->actions()[0]->isChecked());
    EXPECT_FALSE(action("menuItem:Profile")->icon().isNull());
    EXPECT_EQ(action("menuItem:Quit")->shortcut(), QKeySequence("Ctrl+Q"));

    action("menuItem:Quit")->trigger();
    EXPECT_EQ(terminations, 1);
    action("menuItem:Open Settings...")->trigger();
    EXPECT_EQ(windowShows, 1);
}

TEST_F(QtStatusMenuTest, ASwitchRowTogglesTheStoreAndFollowsIt) {
    startTray(ui::MenuRowStyle::widgets);
    auto* row =
        qobject_cast<QWidgetAction*>(action("featureToggle:Smooth Scroll"))->defaultWidget();
    auto* toggle = row->findChild<QWidget*>("featureToggleSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->property("isOn").toBool());
    click(row);
    EXPECT_TRUE(state->smoothScrollEnabled.get());
    EXPECT_TRUE(toggle->property("isOn").toBool());
    state->smoothScrollEnabled.set(false);
    EXPECT_FALSE(toggle->property("isOn").toBool());
}

// Opening the tray menu is opening the status menu: its rows are patched in place while it is
// shown, and it is built afresh after it closes.
TEST_F(QtStatusMenuTest, TheOpenTrayMenuShowsFreshValuesInItsRows) {
    startTray(ui::MenuRowStyle::widgets);
    auto* shown = trayMenu();
    auto* rowAction = action("deviceMenuItem:" +
                             QString::fromStdString(devices->connectedDevices.get().at(0).id));
    shown->popup(QPoint(0, 0));
    EXPECT_TRUE(menuBar->isMenuOpen());
    finishLivePass();

    // The same entry, its values redrawn.
    devices->setDisplayName("Desk", devices->connectedDevices.get().at(0).id);
    clock.settle();
    EXPECT_EQ(trayMenu(), shown);
    EXPECT_EQ(shown->actions()[0], rowAction);
    EXPECT_EQ(shown->findChild<QLabel*>("deviceRowName")->text(), "Desk");
    QStringList values;
    for (auto* label : shown->findChildren<QLabel*>("deviceRowValue")) values << label->text();
    EXPECT_EQ(values, (QStringList{"80%", "Not reported"}));

    shown->hide();
    EXPECT_FALSE(menuBar->isMenuOpen());
    processQtEvents();
    EXPECT_NE(trayMenu(), shown);
    processQtEvents();  // the old menu goes once its own events are done
}

TEST_F(QtStatusMenuTest, WithoutWidgetsRowsArePlainEntriesWithTheSameTexts) {
    startTray(ui::MenuRowStyle::plainActions);
    auto* row = trayMenu()->actions()[0];
    EXPECT_EQ(qobject_cast<QWidgetAction*>(row), nullptr);
    EXPECT_EQ(row->text().toStdString(), "<b>x</b>&&Quit \u00B7 80% \u00B7 Not reported");

    auto* smooth = action("featureToggle:Smooth Scroll");
    EXPECT_EQ(smooth->text(), "Smooth Scroll");
    ASSERT_TRUE(smooth->isCheckable());
    EXPECT_FALSE(smooth->isChecked());
    smooth->trigger();
    EXPECT_TRUE(state->smoothScrollEnabled.get());
    EXPECT_TRUE(smooth->isChecked());
}

TEST(QtStatusIcon, DrawsTheLayersItHasAndLeavesOutTheOthers) {
    DrawnImages drawn;
    const auto palette = QApplication::palette();
    const QImage active =
        ui::statusIcon(StatusIcon::forState(true), drawn, palette).pixmap(36, 36).toImage();
    EXPECT_EQ(active.width(), 36);
    // The glyph's area (upper left) and the badge's (lower right) are both drawn.
    EXPECT_GT(qAlpha(active.pixel(4, 8)), 0);
    EXPECT_GT(qAlpha(active.pixel(30, 30)), 0);

    class NoBadges final : public ui::MenuImageSource {
    public:
        QIcon asset(const QString&) const override { return {}; }
        QIcon symbol(const QString& name) const override {
            if (name.endsWith("circle.fill")) return {};
            QPixmap pixmap(32, 32);
            pixmap.fill(Qt::black);
            return QIcon(pixmap);
        }
    } noBadges;
    const QImage glyphOnly =
        ui::statusIcon(StatusIcon::forState(true), noBadges, palette).pixmap(36, 36).toImage();
    EXPECT_GT(qAlpha(glyphOnly.pixel(4, 8)), 0);
    EXPECT_EQ(qAlpha(glyphOnly.pixel(33, 33)), 0);
}

}  // namespace
}  // namespace clikora::testing
