// The window in both themes, switched while it runs: texts keep their contrast, symbols take the
// colours of the palette in force, lines stay quiet and the chosen segment stays marked.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <map>

#include "app/DemoDevices.h"
#include "fakes/LitHidppMouse.h"
#include "platform/sim/SimBluetoothWorld.h"
#include "ui/AboutPage.h"
#include "ui/ActivityPage.h"
#include "ui/AppIconView.h"
#include "ui/DevicesPage.h"
#include "ui/FilledWindowWorld.h"
#include "ui/GeneralPage.h"
#include "ui/MainWindowWorld.h"
#include "ui/PageStyle.h"
#include "ui/PageTestSupport.h"
#include "ui/PermissionBanner.h"
#include "ui/PlainText.h"
#include "ui/QtAppearance.h"
#include "ui/Sidebar.h"
#include "ui/SwitchButton.h"

namespace clikora::testing {
namespace {

// The colour a label's symbol is drawn in: that of its most opaque pixel.
QColor inkOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    int strongest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > strongest) {
                strongest = pixel.alpha();
                ink = pixel;
            }
        }
    }
    return ink;
}

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A grey: the window's primary and secondary texts, not the accent, red or green ones.
bool neutral(const QColor& color) {
    return color.hsvSaturation() < 40;
}

// A shade of the palette's accent colour.
bool accented(const QColor& color, const QPalette& palette) {
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    const int apart = std::abs(color.hsvHue() - accent.hsvHue());
    return !neutral(color) && std::min(apart, 360 - apart) <= 12;
}

// The colour a widget is drawn on: the one that covers most of its rectangle in `drawn`.
QColor backgroundIn(const QImage& drawn, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(drawn.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[drawn.pixel(x, y)];
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

struct ThemeTest : ::testing::Test, FilledWindowWorld {
    QColor windowColor() const { return window->palette().color(QPalette::Window); }

    // Every visible text in a grey or in the accent colour keeps 4.5:1 against the window and
    // against what it is drawn on; every symbol is drawn, in its label's own colour.
    void expectReadable(const char* theme) {
        for (const MainSection section : availableMainSections) {
            show(section);
            QWidget* page = view->currentPage();
            // The whole page, scrolled out of sight or not; what it leaves clear shows the window.
            auto* scrolled = qobject_cast<QScrollArea*>(page);
            QWidget* surface = scrolled && scrolled->widget() ? scrolled->widget() : page;
            QImage drawn(surface->size(), QImage::Format_RGB32);
            drawn.fill(windowColor());
            surface->render(&drawn);
            int symbols = 0;
            for (QLabel* label : page->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(window.get())) continue;
                // A label that cannot be used is drawn in the dimmed colour; it must read too.
                const QColor text = label->palette().color(
                    label->isEnabled() ? QPalette::Active : QPalette::Disabled,
                    QPalette::WindowText);
                const QString where = QString("%1 %2 %3 \"%4\"")
                                          .arg(theme, ui::toQString(rawValue(section)),
                                               label->objectName(), label->text());
                if (label->property("symbolName").isValid()) {
                    ++symbols;
                    ASSERT_FALSE(label->pixmap().isNull())
                        << where.toStdString() << " blank symbol "
                        << label->property("symbolName").toString().toStdString();
                    EXPECT_TRUE(near(inkOf(label->pixmap()), text))
                        << where.toStdString() << " drawn in "
                        << inkOf(label->pixmap()).name().toStdString() << " not "
                        << text.name().toStdString();
                } else if (!label->text().isEmpty() &&
                           (neutral(text) || accented(text, window->palette()))) {
                    const QColor below =
                        backgroundIn(drawn, QRect(label->mapTo(surface, QPoint()), label->size()));
                    EXPECT_GE(ui::contrastRatio(text, windowColor()), 4.5)
                        << where.toStdString() << " " << text.name().toStdString();
                    EXPECT_GE(ui::contrastRatio(text, below), 4.5)
                        << where.toStdString() << " " << text.name().toStdString() << " on "
                        << below.name().toStdString();
                }
            }
            // Read-only values (the technical details) are texts too.
            for (QLineEdit* value : page->findChildren<QLineEdit*>()) {
                if (!value->isVisibleTo(window.get()) || !value->isReadOnly()) continue;
                const QColor text = value->palette().color(QPalette::Active, QPalette::Text);
                EXPECT_GE(ui::contrastRatio(text, windowColor()), 4.5)
                    << theme << " " << value->objectName().toStdString() << " \""
                    << value->text().toStdString() << "\" " << text.name().toStdString();
            }
            if (section == MainSection::devices) {
                EXPECT_FALSE(page->findChildren<QLineEdit*>("infoValue").isEmpty()) << theme;
            }
            if (section != MainSection::about && section != MainSection::general) {
                EXPECT_GT(symbols, 0) << theme;
            }
        }
    }
};

TEST_F(ThemeTest, TextsAndSymbolsFollowASwitchAtRunTimeInBothThemes) {
    start();
    expectReadable("light");
    applyTheme(Appearance::darkAqua);
    expectReadable("dark");
    applyTheme(Appearance::aqua);
    expectReadable("light again");
    // Without the permission: the banner shows and controls are dimmed.
    appState->accessibilityGranted.set(false);
    clock.settle();
    expectReadable("light, no permission");
    applyTheme(Appearance::darkAqua);
    expectReadable("dark, no permission");
}

// The highest contrast any pixel of `area` in `drawn` has against `against`.
double strongestAgainst(const QImage& drawn, const QRect& area, const QColor& against) {
    double strongest = 1;
    const QRect inside = area.intersected(drawn.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            strongest = std::max(strongest, ui::contrastRatio(drawn.pixelColor(x, y), against));
        }
    }
    return strongest;
}

// A chosen row of a list (the sidebar's, the Add Mouse sheet's) stands on the selection colour:
// its texts keep 4.5:1 against it, its symbols 3:1, in both themes and after a switch.
TEST_F(ThemeTest, ChosenRowsKeepTheirTextsAndSymbolsReadable) {
    start();
    // One mouse not yet added, chosen in the sheet.
    devices->removeDevice(devices->managedDevices().at(0).id);
    clock.settle();
    show(MainSection::devices);
    auto* page = dynamic_cast<ui::DevicesPage*>(view->currentPage());
    ASSERT_NE(page, nullptr);
    page->openAddDeviceSheet();
    clock.settle();
    QCoreApplication::processEvents();
    ASSERT_NE(page->addDeviceSheet(), nullptr);
    auto* choices = child<QListWidget>(page->addDeviceSheet(), "addDeviceList");
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->selectedItems().size(), 1);

    // Judged on what is drawn: the colour most of the row stands on, and the strongest pixel
    // of each text and symbol against it.
    const auto expectChosenRowReadable = [](QListWidget* list, const std::string& where) {
        const QList<QListWidgetItem*> chosen = list->selectedItems();
        ASSERT_EQ(chosen.size(), 1) << where;
        QWidget* row = list->itemWidget(chosen.front());
        ASSERT_NE(row, nullptr) << where;
        const QImage drawn =
            list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor selection = backgroundIn(drawn, row->geometry());
        EXPECT_GE(ui::contrastRatio(selection, list->palette().color(QPalette::Base)), 1.5)
            << where << " not marked";
        int symbols = 0;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(row)) continue;
            const bool symbol = label->property("symbolName").isValid();
            if (!symbol && label->text().isEmpty()) continue;
            symbols += symbol;
            const QRect area(label->mapTo(row, QPoint()) + row->pos(), label->size());
            const double contrast = strongestAgainst(drawn, area, selection);
            EXPECT_GE(contrast, symbol ? 3.0 : 4.5)
                << where << " \"" << label->text().toStdString() << "\""
                << (symbol ? " symbol" : "") << " " << contrast << " on "
                << selection.name().toStdString();
        }
        EXPECT_GT(symbols, 0) << where;
    };
    for (const Appearance appearance : {Appearance::darkAqua, Appearance::aqua}) {
        applyTheme(appearance);
        const std::string theme = appearance == Appearance::aqua ? "light" : "dark";
        expectChosenRowReadable(child<QListWidget>(view->sidebar(), "sectionList"),
                                theme + " sidebar");
        expectChosenRowReadable(choices, theme + " add sheet");
    }
}

// A switch that cannot be used, and a box not ticked, still show their outline at 3:1.
TEST_F(ThemeTest, DisabledSwitchesAndEmptyBoxesKeepTheirOutline) {
    start();
    for (const Appearance appearance : {Appearance::darkAqua, Appearance::aqua}) {
        applyTheme(appearance);
        const char* theme = appearance == Appearance::aqua ? "light" : "dark";
        appState->accessibilityGranted.set(false);
        show(MainSection::features);
        for (const bool on : {false, true}) {
            appState->fixDoubleClicksEnabled.set(on);
            auto* toggle = child<ui::SwitchButton>(view->currentPage(), "clickDebounceSwitch");
            ASSERT_NE(toggle, nullptr);
            ASSERT_FALSE(toggle->isEnabled());
            for (auto* motion : toggle->findChildren<QVariantAnimation*>()) {
                motion->setCurrentTime(motion->totalDuration());
            }
            QImage drawn(toggle->size(), QImage::Format_RGB32);
            drawn.fill(windowColor());
            toggle->render(&drawn);
            EXPECT_GE(strongestAgainst(drawn, drawn.rect(), windowColor()), 3.0)
                << theme << (on ? " on" : " off");
        }
        appState->accessibilityGranted.set(true);

        show(MainSection::devices);
        auto* summary = child<QAbstractButton>(view->currentPage(), "menuBarInfoSummary");
        ASSERT_NE(summary, nullptr);
        summary->click();
        QCoreApplication::processEvents();
        auto* popover = window->findChild<QFrame*>("menuBarInfoPopover");
        ASSERT_NE(popover, nullptr);
        int empty = 0;
        for (QCheckBox* box : popover->findChildren<QCheckBox*>()) {
            box->setChecked(false);
            const QColor behind = box->palette().color(QPalette::Window);
            QImage drawn(box->size(), QImage::Format_RGB32);
            drawn.fill(behind);
            box->render(&drawn);
            // The box itself: the square at the start of the row, the text left out.
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect square =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            EXPECT_GE(strongestAgainst(drawn, square, behind), 3.0)
                << theme << " " << box->text().toStdString();
            ++empty;
        }
        EXPECT_GT(empty, 0);
        popover->close();
        QCoreApplication::processEvents();
    }
}

// The sidebar's symbols and version line, the frame around every page.
TEST_F(ThemeTest, TheSidebarFollowsTheTheme) {
    start();
    applyTheme(Appearance::darkAqua);
    auto* sidebar = view->sidebar();
    auto* version = child<QLabel>(sidebar, "appVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_GE(ui::contrastRatio(version->palette().color(QPalette::WindowText),
                                sidebar->palette().color(QPalette::Window)),
              4.5);
    auto* icon = child<QLabel>(sidebar, "sectionIcon_general");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(near(inkOf(icon->pixmap()), icon->palette().color(QPalette::WindowText)));
    EXPECT_GT(qGray(inkOf(icon->pixmap()).rgb()), 200);  // light on the dark sidebar
}

// Lines between rows are a quiet step from the window in either theme, never a glare.
TEST_F(ThemeTest, DividersStayQuietInBothThemes) {
    start();
    for (const Appearance appearance : {Appearance::darkAqua, Appearance::aqua}) {
        applyTheme(appearance);
        show(MainSection::general);
        int lines = 0;
        for (QFrame* line : view->currentPage()->findChildren<QFrame*>()) {
            if (line->frameShape() != QFrame::HLine || !line->isVisibleTo(window.get())) continue;
            ++lines;
            const QColor drawn = line->grab().toImage().pixelColor(line->width() / 2, 0);
            const double contrast = ui::contrastRatio(drawn, windowColor());
            EXPECT_GT(contrast, 1.05) << drawn.name().toStdString();
            EXPECT_LT(contrast, 1.8) << drawn.name().toStdString();
        }
        EXPECT_GT(lines, 0);
    }
}

// The chosen segment of a segmented picker stands apart from the others in both themes, also
// after a switch.
TEST_F(ThemeTest, TheChosenSegmentStaysMarkedInBothThemes) {
    start();
    for (const Appearance appearance : {Appearance::darkAqua, Appearance::aqua}) {
        applyTheme(appearance);
        for (const auto& [section, picker] :
             {std::pair{MainSection::general, "themePicker"},
              std::pair{MainSection::features, "zoomSpeedPicker"}}) {
            show(section);
            QWidget* strip = child(view->currentPage(), picker);
            ASSERT_NE(strip, nullptr) << picker;
            const QImage drawn = strip->grab().toImage();
            QColor chosen, other;
            for (auto* segment : strip->findChildren<QAbstractButton*>()) {
                const QPoint inside =
                    segment->geometry().topLeft() + QPoint(segment->width() / 2, 2);
                (segment->isChecked() ? chosen : other) = drawn.pixelColor(inside);
            }
            ASSERT_TRUE(chosen.isValid() && other.isValid()) << picker;
            EXPECT_GE(ui::contrastRatio(chosen, other), 2.0)
                << picker << " " << chosen.name().toStdString() << " "
                << other.name().toStdString();
            // The others are buttons of this theme, not of the one before.
            EXPECT_LT(ui::contrastRatio(other, windowColor()), 1.6)
                << picker << " " << other.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace clikora::testing

namespace clikora::testing {
namespace {

QColor tint(PageTint which) {
    return ui::tintColor(which, nullptr);
}

// The symbols of the Activity page carry the colours of their classes and kinds, with their
// letters cut out, so that the tint keeps them.
TEST_F(ThemeTest, ActivitySymbolsTakeTheirColoursAndKeepTheirLetters) {
    start();
    appState->targetedButtons.set({TargetButton{1, 0, 200}, TargetButton{3, 0, 200},
                                   TargetButton{25, 2, 200}, TargetButton{25, 3, 200}});
    MouseActivityStats stats = appState->mouseActivityStats.get();
    MouseActivityLogEntry repeat = stats.logs.at(0);
    repeat.id = Uuid::random();
    repeat.kind = MouseActivityKind::preventedDoubleClick;
    stats.logs.insert(stats.logs.begin(), repeat);
    stats.preventedDoubleClicks = 1;
    appState->mouseActivityStats.set(stats);
    for (const Appearance appearance : {Appearance::darkAqua, Appearance::aqua}) {
        applyTheme(appearance);
        show(MainSection::activity);
        QWidget* page = view->currentPage();
        const std::pair<const char*, PageTint> rows[] = {{"buttonRow_left", PageTint::blue},
                                                         {"buttonRow_right", PageTint::red},
                                                         {"buttonRow_middle", PageTint::green},
                                                         {"buttonRow_side", PageTint::orange}};
        for (const auto& [row, colour] : rows) {
            auto* symbol = child<QLabel>(child(page, row), "symbol");
            ASSERT_NE(symbol, nullptr) << row;
            EXPECT_TRUE(near(inkOf(symbol->pixmap()), tint(colour)))
                << row << " " << inkOf(symbol->pixmap()).name().toStdString();
        }
        EXPECT_TRUE(near(inkOf(child<QLabel>(child(page, "preventedClicks"), "symbol")->pixmap()),
                         tint(PageTint::orange)));
        const auto kinds = page->findChildren<QLabel*>("kindSymbol");
        ASSERT_EQ(kinds.size(), 2);
        EXPECT_TRUE(near(inkOf(kinds[0]->pixmap()), tint(PageTint::orange)));
    }

    // The letter of "L" is a hole in the disc: the stem is clear, the ring is inked.
    const QImage left = child<QLabel>(child(view->currentPage(), "buttonRow_left"), "symbol")
                            ->pixmap()
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    const auto at = [&left](double x, double y) {
        return left.pixelColor(int(x / 16 * left.width()), int(y / 16 * left.height()));
    };
    EXPECT_LT(at(7.0, 7.0).alpha(), 80);    // the stem (its edge is smoothed)
    EXPECT_LT(at(9.5, 10.9).alpha(), 80);   // the foot
    EXPECT_GT(at(8.0, 2.4).alpha(), 200);   // the disc above the letter
    EXPECT_GT(at(12.5, 6.0).alpha(), 200);  // and beside it
}

TEST_F(ThemeTest, TheEmptyActivitySymbolIsAFadedSecondary) {
    start();
    appState->resetMouseActivity();
    for (const Appearance appearance : {Appearance::darkAqua, Appearance::aqua}) {
        applyTheme(appearance);
        show(MainSection::activity);
        auto* symbol = child<QLabel>(view->currentPage(), "emptyActivitySymbol");
        ASSERT_NE(symbol, nullptr);
        const QColor ink = inkOf(symbol->pixmap());
        const QColor secondary = ui::secondaryColor(window->palette());
        EXPECT_TRUE(near(ink, secondary)) << ink.name().toStdString();
        EXPECT_NEAR(ink.alpha(), 0.45 * 255, 8);
    }
}

// The "Menu bar items" summary is secondary text; "Remove" is written in red.
TEST_F(ThemeTest, TheMouseCardsSummaryIsSecondaryAndRemoveIsDestructive) {
    start();
    applyTheme(Appearance::darkAqua);
    show(MainSection::devices);
    auto* summary = child<QAbstractButton>(view->currentPage(), "menuBarInfoSummary");
    ASSERT_NE(summary, nullptr);
    const QColor text = summary->palette().color(QPalette::ButtonText);
    EXPECT_EQ(text, ui::secondaryColor(window->palette()));
    EXPECT_GE(ui::contrastRatio(text, windowColor()), 4.5);

    auto* actions = child<QToolButton>(view->currentPage(), "mouseActionsMenu");
    ASSERT_NE(actions, nullptr);
    QMenu* menu = actions->menu();
    menu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    const QImage drawn = menu->grab().toImage();
    auto reddish = [&drawn](const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                count += pixel.red() > 180 && pixel.green() < 120 && pixel.blue() < 120;
            }
        }
        return count;
    };
    QAction* rename = menu->findChild<QAction*>("renameAction");
    QAction* remove = menu->findChild<QAction*>("removeAction");
    ASSERT_TRUE(rename && remove);
    EXPECT_GT(reddish(menu->actionGeometry(remove)), 5);
    EXPECT_EQ(reddish(menu->actionGeometry(rename)), 0);
    menu->hide();
}

}  // namespace
}  // namespace clikora::testing
