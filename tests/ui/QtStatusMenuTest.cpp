// The tray adapter over the menu-bar controller and the real stores, on Qt's offscreen platform:
// the QMenu follows the status menu, texts from outside stay plain, rows are widgets or plain
// entries as the tray allows.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidgetAction>
#include <filesystem>
#include <fstream>

#include "app/MenuBarWorld.h"
#include "ui/PageStyle.h"
#include "ui/QtAppearance.h"
#include "ui/QtStatusBar.h"
#include "ui/QtStatusMenu.h"

namespace clikora::testing {
namespace {

// The bundled symbol set; no brand assets, so profiles show the mouse symbol.
ui::BundledMenuImages bundledImages() {
    const std::filesystem::path resources = CLIKORA_RESOURCES;
    return ui::BundledMenuImages(resources / "icons" / "symbols", resources / "no-assets");
}

const std::string kOdd = "<b>x</b>&Quit";

class QtStatusMenuTest : public ::testing::Test, protected MenuBarWorld {
protected:
    void startTray(ui::MenuRowStyle style) {
        tray.emplace(drawn, style);
        bar = &*tray;
        library = &drawnLibrary;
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

    ui::BundledMenuImages drawn = bundledImages();
    ui::MenuImageLibrary drawnLibrary{drawn};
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
    EXPECT_FALSE(action("menuItem:Profile")->icon().isNull());  // the mouse symbol
    // A tray menu has no window for shortcuts to work in: none is shown.
    EXPECT_TRUE(action("menuItem:Quit")->shortcut().isEmpty());
    EXPECT_TRUE(action("menuItem:Open Settings...")->shortcut().isEmpty());

    action("menuItem:Quit")->trigger();
    EXPECT_EQ(terminations, 1);
    action("menuItem:Open Settings...")->trigger();
    EXPECT_EQ(windowShows, 1);
}

// The readings of a device row stay readable when the theme changes under a built menu: the
// texts and their symbols take the secondary colour of the new palette.
TEST_F(QtStatusMenuTest, DeviceRowReadingsFollowTheTheme) {
    QApplication::setPalette(ui::QtAppearance::palette(Appearance::aqua));
    startTray(ui::MenuRowStyle::widgets);
    devices->setMenuBarInfoFieldVisible(MenuBarDeviceInfoField::battery, true,
                                        devices->connectedDevices.get().at(0).id);
    processQtEvents();
    for (const Appearance appearance : {Appearance::darkAqua, Appearance::aqua}) {
        QApplication::setPalette(ui::QtAppearance::palette(appearance));
        processQtEvents();
        const QPalette palette = trayMenu()->palette();
        const QColor background = palette.color(QPalette::Window);
        const auto values = trayMenu()->findChildren<QLabel*>("deviceRowValue");
        ASSERT_FALSE(values.isEmpty());
        for (QLabel* value : values) {
            const QColor text = value->palette().color(QPalette::WindowText);
            EXPECT_GE(ui::contrastRatio(text, background), 4.5)
                << value->text().toStdString() << " " << text.name().toStdString();
        }
        for (QLabel* symbol : trayMenu()->findChildren<QLabel*>("deviceRowSymbol")) {
            const QImage drawn = symbol->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(drawn.isNull());
            QColor ink;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    if (!ink.isValid() || pixel.alpha() > ink.alpha()) ink = pixel;
                }
            }
            const QColor secondary = ui::secondaryColor(palette);
            EXPECT_LE(std::abs(ink.red() - secondary.red()) +
                          std::abs(ink.green() - secondary.green()) +
                          std::abs(ink.blue() - secondary.blue()),
                      12)
                << ink.name().toStdString() << " " << secondary.name().toStdString();
        }
    }
    QApplication::setPalette(QPalette());
}

// A desktop's tray takes the item's picture when it is handed over and does not look again: a new
// palette hands over a picture in its text colour, while refreshes that leave the picture as it
// is (a setting switched from the menu, a mouse renamed) hand over none.
TEST_F(QtStatusMenuTest, TheTrayPictureIsRedrawnForANewPaletteAndOnlyThen) {
    // Drawn in the text colour: a good part of the picture is of that colour.
    const auto inkedWith = [](const QIcon& icon, const QColor& ink) {
        const QImage image = icon.pixmap(36, 36).toImage().convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.alpha() == 255 && ui::contrastRatio(pixel, ink) < 1.1;
            }
        }
        return count;
    };
    QApplication::setPalette(ui::QtAppearance::palette(Appearance::aqua));
    // Active with another feature on: switching Smooth Scroll leaves the picture as it is.
    startTray(ui::MenuRowStyle::widgets);
    state->cmdScrollZoomEnabled.set(true);
    state->isActivated.set(true);
    processQtEvents();
    StatusItem& item = *menuBar->statusItem();
    const auto id = devices->connectedDevices.get().at(0).id;
    const auto row = [this] {
        return qobject_cast<QWidgetAction*>(action("featureToggle:Smooth Scroll"))->defaultWidget();
    };
    qint64 handedOver = 0;
    int renames = 0;
    for (const Appearance appearance : {Appearance::aqua, Appearance::darkAqua, Appearance::aqua}) {
        const QPalette palette = ui::QtAppearance::palette(appearance);
        QApplication::setPalette(palette);
        processQtEvents();
        const QIcon shown = ui::trayIcon(item);
        ASSERT_FALSE(shown.isNull());
        EXPECT_GT(inkedWith(shown, palette.color(QPalette::WindowText)), 100);
        if (handedOver != 0) {
            EXPECT_NE(shown.cacheKey(), handedOver);
        }
        handedOver = shown.cacheKey();

        click(row());
        devices->setDisplayName("Desk " + std::to_string(++renames), id);
        finishLivePass();
        processQtEvents();
        EXPECT_EQ(state->smoothScrollEnabled.get(), renames % 2 == 1);
        EXPECT_EQ(ui::trayIcon(item).cacheKey(), handedOver);
    }
    QApplication::setPalette(QPalette());
}

TEST_F(QtStatusMenuTest, ASwitchRowTogglesTheStoreAndFollowsIt) {
    startTray(ui::MenuRowStyle::widgets);
    auto* row =
        qobject_cast<QWidgetAction*>(action("featureToggle:Smooth Scroll"))->defaultWidget();
    auto* toggle = row->findChild<QAbstractButton*>("featureToggleSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    click(row);
    EXPECT_TRUE(state->smoothScrollEnabled.get());
    EXPECT_TRUE(toggle->isChecked());
    state->smoothScrollEnabled.set(false);
    EXPECT_FALSE(toggle->isChecked());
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

// With the menu closed, a setting change keeps the tray menu and its profile entries, a new
// device value is patched into its row, and a rename makes the menu again.
TEST_F(QtStatusMenuTest, ASettingChangeKeepsTheTrayMenuAndARenameMakesItAgain) {
    startTray(ui::MenuRowStyle::widgets);
    auto* shown = trayMenu();
    auto* entry = action("menuItem:Profile")->menu()->actions().at(0);
    state->smoothScrollCustomSmoothness.set(state->smoothScrollCustomSmoothness.get() + 0.1);
    state->fixDoubleClicksEnabled.set(!state->fixDoubleClicksEnabled.get());
    devices->setDisplayName("Desk", devices->connectedDevices.get().at(0).id);
    processQtEvents();
    EXPECT_EQ(trayMenu(), shown);
    EXPECT_EQ(action("menuItem:Profile")->menu()->actions().at(0), entry);
    EXPECT_EQ(shown->findChild<QLabel*>("deviceRowName")->text(), "Desk");

    state->renameActiveMouseProfile("Renamed");
    processQtEvents();
    ASSERT_NE(trayMenu(), shown);
    EXPECT_EQ(action("menuItem:Profile")->menu()->actions().at(0)->text(), "Renamed");
    processQtEvents();
}

// A long name is cut to its row when drawn; the menu keeps the width it has for a short one.
TEST_F(QtStatusMenuTest, ALongMouseNameDoesNotWidenTheTrayMenu) {
    startTray(ui::MenuRowStyle::widgets);
    const auto id = devices->connectedDevices.get().at(0).id;
    devices->setDisplayName("Desk", id);
    processQtEvents();
    const int usual = trayMenu()->sizeHint().width();
    const std::string longName(160, 'W');
    devices->setDisplayName(longName, id);
    processQtEvents();
    QMenu* menu = trayMenu();
    EXPECT_EQ(menu->sizeHint().width(), usual);
    menu->popup(QPoint(0, 0));
    processQtEvents();
    auto* name = menu->findChild<QLabel*>("deviceRowName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), longName);
    EXPECT_LE(name->mapTo(menu, QPoint(name->width(), 0)).x(), menu->width());
    menu->hide();
    processQtEvents();
    processQtEvents();
}

// The profiles' submenu with more profiles than the screen holds: one column, no larger than the
// screen, scrolling to its last entry.
TEST_F(QtStatusMenuTest, AProfileListLongerThanTheScreenScrolls) {
    startTray(ui::MenuRowStyle::widgets);
    state->mouseProfiles.modify([](auto& list) {
        for (int i = 1; i < 1133; ++i) {
            list.push_back({Uuid::random(), "Profile " + std::to_string(i), std::nullopt, {}});
        }
    });
    processQtEvents();
    QMenu* profiles = action("menuItem:Profile")->menu();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    profiles->popup(screen.center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(profiles));
    EXPECT_LE(profiles->height(), screen.height());
    EXPECT_LE(profiles->width(), screen.width());
    const auto entries = profiles->actions();
    EXPECT_EQ(profiles->actionGeometry(entries.last()).left(),
              profiles->actionGeometry(entries.first()).left());
    QTest::keyClick(profiles, Qt::Key_Down);
    QTest::keyClick(profiles, Qt::Key_Up);
    ASSERT_EQ(profiles->activeAction(), entries.last());
    EXPECT_TRUE(profiles->rect().contains(profiles->actionGeometry(entries.last())));
    profiles->hide();
    processQtEvents();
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
    const auto drawn = bundledImages();
    const QImage active = ui::statusIcon(StatusIcon::forState(true), drawn, QApplication::palette())
                              .pixmap(36, 36)
                              .toImage();
    EXPECT_EQ(active.width(), 36);
    auto inked = [](const QImage& image, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        }
        return count;
    };
    // The glyph's area (upper left) and the badge's corner (lower right) are both drawn.
    const QRect glyphArea(0, 0, 14, 14), badgeCorner(30, 30, 6, 6);
    EXPECT_GT(inked(active, glyphArea), 0);
    EXPECT_GT(inked(active, badgeCorner), 0);

    // A symbol the set lacks leaves its layer out.
    class NoBadges final : public ui::MenuImageSource {
    public:
        explicit NoBadges(const ui::MenuImageSource& all) : all_(all) {}
        ui::TemplateImage asset(std::string_view, double) const override { return {}; }
        ui::TemplateImage symbol(std::string_view name, double points,
                                 double ratio) const override {
            if (name.ends_with("circle.fill")) return {};
            return all_.symbol(name, points, ratio);
        }

    private:
        const ui::MenuImageSource& all_;
    } noBadges(drawn);
    const QImage glyphOnly =
        ui::statusIcon(StatusIcon::forState(true), noBadges, QApplication::palette())
            .pixmap(36, 36)
            .toImage();
    EXPECT_GT(inked(glyphOnly, glyphArea), 0);
    EXPECT_EQ(inked(glyphOnly, badgeCorner), 0);
}

// The desktop's panel may be light or dark whatever the window's theme: on either, the picture
// keeps a readable shape, a glyph or a rim around it at 3:1 against the panel.
TEST(QtStatusIcon, ReadableOnALightAndADarkPanelInEitherTheme) {
    const auto drawn = bundledImages();
    for (const Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        const QPalette palette = ui::QtAppearance::palette(appearance);
        for (const bool active : {true, false}) {
            const QImage icon = ui::statusIcon(StatusIcon::forState(active), drawn, palette)
                                    .pixmap(36, 36)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
            // The length of the shape's edge, in pixels: a readable picture shows at least as
            // many, whether as the glyph itself or as a rim that traces it.
            const auto solid = [&icon](int x, int y) {
                return icon.rect().contains(x, y) && qAlpha(icon.pixel(x, y)) > 128;
            };
            int edge = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    edge += solid(x, y) && !(solid(x - 1, y) && solid(x + 1, y) &&
                                             solid(x, y - 1) && solid(x, y + 1));
                }
            }
            ASSERT_GT(edge, 40);
            for (const QColor panel : {QColor(0xf5, 0xf5, 0xf5), QColor(0xd6, 0xd6, 0xd6),
                                       QColor(0x30, 0x30, 0x30), QColor(Qt::black)}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 on %3")
                                 .arg(appearance == Appearance::aqua ? "light" : "dark",
                                      active ? "active" : "inactive", panel.name())
                                 .toStdString());
                QImage shown(icon.size(), QImage::Format_RGB32);
                shown.fill(panel);
                QPainter(&shown).drawImage(0, 0, icon);
                int readable = 0;
                for (int y = 0; y < shown.height(); ++y) {
                    for (int x = 0; x < shown.width(); ++x) {
                        readable += ui::contrastRatio(shown.pixelColor(x, y), panel) >= 3.0;
                    }
                }
                EXPECT_GE(readable, edge) << readable << " for an edge of " << edge;
            }
        }
    }
}

// A brand asset is redrawn at 14 x 14 points whatever its own size.
TEST(QtMenuIcon, AssetsAreRedrawnAtTheirMenuSize) {
    const std::filesystem::path folder =
        ::testing::TempDir() + "clikora-assets-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    {
        std::ofstream svg(folder / "brand_test.svg");
        svg << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32">)"
               R"(<rect width="64" height="32" fill="black"/></svg>)";
    }
    const std::filesystem::path resources = CLIKORA_RESOURCES;
    const ui::BundledMenuImages images(resources / "icons" / "symbols", folder);
    const MenuImage brand{MenuImage::Source::asset, "brand_test", MenuImage::Size{14, 14}, true};
    const QIcon icon = ui::menuIcon(brand, images);
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().at(0), QSize(28, 28));  // 14 points at twice the density
    const MenuImage unknown{MenuImage::Source::asset, "brand_none", std::nullopt, false};
    EXPECT_TRUE(ui::menuIcon(unknown, images).isNull());
}

}  // namespace
}  // namespace clikora::testing
namespace clikora::testing {
namespace {

// The active profile carries a check mark drawn in a column of its own before the pictures; the
// other profiles leave that column empty.
TEST_F(QtStatusMenuTest, TheActiveProfileCarriesACheckMarkBesideItsPicture) {
    startTray(ui::MenuRowStyle::widgets);
    state->addMouseProfile();
    processQtEvents();
    auto* profiles = action("menuItem:Profile")->menu();
    ASSERT_NE(profiles, nullptr);
    ASSERT_EQ(profiles->actions().size(), 2);
    profiles->adjustSize();
    const QImage drawn = profiles->grab().toImage();
    const qreal ratio = drawn.devicePixelRatio();
    int checked = 0;
    for (QAction* entry : profiles->actions()) {
        EXPECT_FALSE(entry->icon().isNull());
        checked += entry->isChecked();
        const QRect row = profiles->actionGeometry(entry);
        const QColor background =
            drawn.pixelColor(QPoint(int((row.right() - 2) * ratio), int(row.center().y() * ratio)));
        int ink = 0;
        for (int y = int(row.top() * ratio); y < int(row.bottom() * ratio); ++y) {
            for (int x = int((row.left() + 3) * ratio); x < int((row.left() + 18) * ratio); ++x) {
                ink += ui::contrastRatio(drawn.pixelColor(x, y), background) > 3;
            }
        }
        if (entry->isChecked()) {
            EXPECT_GT(ink, 8) << entry->text().toStdString();
        } else {
            EXPECT_EQ(ink, 0) << entry->text().toStdString();
        }
    }
    EXPECT_EQ(checked, 1);
}

}  // namespace
}  // namespace clikora::testing
