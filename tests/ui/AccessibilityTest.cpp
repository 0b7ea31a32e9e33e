// What a screen reader gets from the window, asked in process through QAccessible: every control
// that takes the keyboard focus has a role, a name (its label), its state and its shown value, on
// every page and in every sheet; and the keyboard's place is drawn.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <functional>
#include <set>

#include "ui/FilledWindowWorld.h"
#include "ui/ProfileHeaderMenu.h"
#include "ui/Sidebar.h"
#include "ui/SwitchButton.h"

namespace clikora::testing {
namespace {

// The controls of `root` (itself included) a user reaches with Tab.
std::vector<QWidget*> tabStops(QWidget* root) {
    std::vector<QWidget*> stops;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* widget : all) {
        if (widget->isVisibleTo(root->window()) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            stops.push_back(widget);
        }
    }
    return stops;
}

std::string describe(QWidget* widget) {
    return std::string(widget->metaObject()->className()) + " " +
           widget->objectName().toStdString();
}

// The role a control of this kind must have.
QAccessible::Role expectedRole(QWidget* widget) {
    if (qobject_cast<QComboBox*>(widget)) return QAccessible::ComboBox;
    if (qobject_cast<QAbstractSlider*>(widget)) return QAccessible::Slider;
    if (qobject_cast<QLineEdit*>(widget)) return QAccessible::EditableText;
    if (qobject_cast<QListWidget*>(widget)) return QAccessible::List;
    if (qobject_cast<QDialog*>(widget)) return QAccessible::Dialog;
    if (dynamic_cast<ui::SwitchButton*>(widget)) return QAccessible::CheckBox;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QWidget* strip = button->parentWidget();
        const QAccessibleInterface* group =
            QAccessible::queryAccessibleInterface(const_cast<QWidget*>(strip));
        if (button->isCheckable() && group && group->role() == QAccessible::Grouping) {
            return QAccessible::RadioButton;
        }
        if (button->isCheckable()) return QAccessible::CheckBox;
        auto* tool = qobject_cast<QToolButton*>(widget);
        if (tool && tool->menu()) return QAccessible::ButtonMenu;
        return QAccessible::Button;
    }
    return QAccessible::NoRole;
}

struct AccessibilityTest : ::testing::Test, FilledWindowWorld {
    // Every tab stop under `root`: the role of its kind and a name; a picker is named by its
    // label, not its value; a choice of segments is a named group; a list names its rows.
    void expectNamed(QWidget* root, const std::string& where) {
        int stops = 0;
        for (QWidget* widget : tabStops(root)) {
            ++stops;
            const std::string what = where + ": " + describe(widget);
            QAccessibleInterface* told = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(told, nullptr) << what;
            const QString name = told->text(QAccessible::Name);
            EXPECT_FALSE(name.trimmed().isEmpty()) << what << " has no name";
            const QAccessible::Role role = expectedRole(widget);
            ASSERT_NE(role, QAccessible::NoRole) << what << " of an unknown kind";
            // A button presses as a button: Qt's own role for it is PushButton.
            const bool button =
                role == QAccessible::Button && told->role() == QAccessible::PushButton;
            EXPECT_TRUE(told->role() == role || button)
                << what << " role " << int(told->role()) << " not " << int(role);
            if (role == QAccessible::ComboBox) {
                EXPECT_NE(name.toStdString(), told->text(QAccessible::Value).toStdString())
                    << what << " named by its value";
            }
            if (role == QAccessible::RadioButton) {
                QAccessibleInterface* group = told->parent();
                ASSERT_NE(group, nullptr) << what;
                EXPECT_EQ(group->role(), QAccessible::Grouping) << what;
                EXPECT_FALSE(group->text(QAccessible::Name).isEmpty()) << what << " group unnamed";
                EXPECT_TRUE(told->state().checkable) << what;
            }
            if (role == QAccessible::CheckBox) {
                EXPECT_TRUE(told->state().checkable) << what;
                auto* checkable = qobject_cast<QAbstractButton*>(widget);
                EXPECT_EQ(bool(told->state().checked), checkable->isChecked()) << what;
            }
            if (role == QAccessible::Slider) {
                EXPECT_FALSE(told->text(QAccessible::Value).isEmpty()) << what << " tells no value";
            }
            if (role == QAccessible::List) {
                for (int index = 0; index < told->childCount(); ++index) {
                    QAccessibleInterface* row = told->child(index);
                    if (!row || row->role() != QAccessible::ListItem) continue;
                    EXPECT_FALSE(row->text(QAccessible::Name).trimmed().isEmpty())
                        << what << " row " << index;
                }
            }
        }
        EXPECT_GT(stops, 0) << where;
    }

    ui::DevicesPage* devicesPage() {
        return dynamic_cast<ui::DevicesPage*>(view->page(MainSection::devices));
    }

    void settle() {
        clock.settle();
        QCoreApplication::processEvents();
    }

    // Runs `check` over every page, each mouse's card (lighting open), every sheet and the
    // menu-bar items popover.
    void everywhere(const std::function<void(QWidget*, const std::string&)>& check) {
        for (const MainSection section : availableMainSections) {
            show(section);
            check(view->currentPage(), std::string(rawValue(section)));
        }
        check(view->sidebar(), "sidebar");
        check(child(view, "toolbar"), "toolbar");

        show(MainSection::devices);
        ui::DevicesPage* page = devicesPage();
        ASSERT_NE(page, nullptr);
        for (const auto& device : devices->managedDevices()) {
            page->chooseDevice(device.id);
            settle();
            if (auto* chevron = child<QAbstractButton>(page, "lightingChevron")) {
                if (chevron->accessibleName().startsWith("Expand")) chevron->click();
                settle();
            }
            check(page, "devices " + device.id);
        }
        if (auto* summary = child<QAbstractButton>(page, "menuBarInfoSummary")) {
            summary->click();
            settle();
            auto* popover = window->findChild<QFrame*>("menuBarInfoPopover");
            EXPECT_NE(popover, nullptr);
            if (popover) {
                check(popover, "menu bar items");
                popover->close();
            }
        }
        // The sheets.
        page->openAddDeviceSheet();
        settle();
        EXPECT_NE(page->addDeviceSheet(), nullptr);
        if (page->addDeviceSheet()) {
            check(page->addDeviceSheet(), "add sheet");
            page->addDeviceSheet()->close();
        }
        const auto selected = page->selectedDevice();
        ASSERT_TRUE(selected);
        page->openRenameDeviceSheet(*selected);
        settle();
        if (page->renameDeviceSheet()) {
            check(page->renameDeviceSheet(), "rename sheet");
            page->renameDeviceSheet()->close();
        }
        page->beginCustomDPI(*selected);
        settle();
        EXPECT_NE(page->customDPISheet(), nullptr);
        if (page->customDPISheet()) {
            check(page->customDPISheet(), "custom DPI sheet");
            page->customDPISheet()->close();
        }
        show(MainSection::features);
        auto* header = dynamic_cast<ui::ProfileHeaderMenu*>(
            view->currentPage()->findChild<QWidget*>("profileHeaderMenu"));
        ASSERT_NE(header, nullptr);
        header->profileMenu()->actions().constLast()->trigger();
        settle();
        auto* profiles = window->findChild<QDialog*>("profileManagerSheet");
        EXPECT_NE(profiles, nullptr);
        if (profiles) {
            check(profiles, "profiles sheet");
            profiles->close();
        }
        settle();
    }

    // Everything shown: the custom sliders of every card, a mouse not yet added in the sheet.
    void startEverythingShown() {
        start();
        appState->smoothScrollEnabled.set(true);
        appState->shiftHorizontalScrollEnabled.set(true);
        appState->cmdScrollZoomSpeed.set(CmdScrollZoomSpeed::custom);
        appState->smoothScrollSpeed.set(SmoothScrollSpeed::custom);
        appState->smoothScrollSmoothness.set(SmoothScrollSmoothness::custom);
        appState->shiftHorizontalScrollSpeed.set(SmoothScrollSpeed::custom);
        devices->removeDevice(devices->managedDevices().back().id);
        settle();
    }
};

TEST_F(AccessibilityTest, EveryControlOfEveryPageAndSheetHasItsRoleAndAName) {
    startEverythingShown();
    everywhere([this](QWidget* root, const std::string& where) { expectNamed(root, where); });
}

// No page starts with a stop nobody can see: Tab goes to the page's first control.
TEST_F(AccessibilityTest, PagesAreNoTabStopsOfTheirOwn) {
    startEverythingShown();
    for (const MainSection section : availableMainSections) {
        QWidget* page = view->page(section);
        EXPECT_EQ(page->focusPolicy() & Qt::TabFocus, 0) << rawValue(section);
    }
}

// The sheet and its rows are read as they are drawn: the sheet by its title, a row by the
// mouse's name, its maker and what it offers.
TEST_F(AccessibilityTest, TheAddMouseSheetAndItsRowsAreNamed) {
    startEverythingShown();
    show(MainSection::devices);
    devicesPage()->openAddDeviceSheet();
    settle();
    QDialog* sheet = devicesPage()->addDeviceSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet)->text(QAccessible::Name), "Add Mouse");
    auto* list = child<QListWidget>(sheet, "addDeviceList");
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    int named = 0;
    for (int index = 0; index < rows->childCount(); ++index) {
        QAccessibleInterface* row = rows->child(index);
        if (!row || row->role() != QAccessible::ListItem) continue;
        const QWidget* drawn = list->itemWidget(list->item(named));
        ASSERT_NE(drawn, nullptr);
        const QString name = row->text(QAccessible::Name);
        for (const char* part : {"addRowName", "addRowManufacturer", "addRowLabel"}) {
            EXPECT_TRUE(name.contains(child<QLabel>(drawn, part)->text()))
                << name.toStdString() << " lacks " << part;
        }
        ++named;
    }
    EXPECT_EQ(named, list->count());
}

// Sliders tell the value they show, not their raw position; pickers their chosen entry under
// the name of their label; steppers whose delay they step.
TEST_F(AccessibilityTest, ControlsTellTheValueTheyShow) {
    startEverythingShown();
    show(MainSection::features);
    QWidget* page = view->currentPage();
    for (const char* id : {"zoomSpeed", "smoothSpeed", "smoothness", "horizontalSpeed"}) {
        auto* slider = child<QAbstractSlider>(page, (std::string(id) + "Slider").c_str());
        auto* shown = child<QLabel>(page, (std::string(id) + "Value").c_str());
        ASSERT_TRUE(slider && shown) << id;
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(slider);
        EXPECT_EQ(told->text(QAccessible::Value), shown->text()) << id;
        slider->setValue(slider->value() == 0 ? 10 : 0);
        EXPECT_EQ(told->text(QAccessible::Value), shown->text()) << id << " after a move";
        EXPECT_FALSE(told->text(QAccessible::Name).isEmpty()) << id;
    }
    auto* down = child<QAbstractButton>(page, "delayDown");
    ASSERT_NE(down, nullptr);
    const QString stepped = child<QLabel>(down->parentWidget(), "buttonName")->text();
    ASSERT_FALSE(stepped.isEmpty());
    EXPECT_EQ(down->accessibleName().toStdString(), "Decrease delay of " + stepped.toStdString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(down)->text(QAccessible::Value), "200 ms");

    auto* header = page->findChild<QWidget*>("profileHeaderMenu");
    QAccessibleInterface* profile = QAccessible::queryAccessibleInterface(header);
    EXPECT_EQ(profile->text(QAccessible::Name), "Profile");
    EXPECT_EQ(profile->text(QAccessible::Value), "Default");

    show(MainSection::devices);
    auto* dpi = child<QComboBox>(view->currentPage(), "dpiPicker");
    ASSERT_NE(dpi, nullptr);
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(dpi);
    EXPECT_EQ(picker->text(QAccessible::Name), "DPI");
    EXPECT_EQ(picker->text(QAccessible::Value), dpi->currentText());
}

// Whatever takes the keyboard focus shows that it has it.
TEST_F(AccessibilityTest, FocusIsDrawnOnEveryControl) {
    startEverythingShown();
    QApplication::setActiveWindow(window.get());
    everywhere([](QWidget* root, const std::string& where) {
        if (root->isWindow()) QApplication::setActiveWindow(root);
        // As after a press of Tab: styles draw the keyboard's place only then.
        root->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        for (QWidget* widget : tabStops(root)) {
            if (widget->isWindow()) continue;
            widget->clearFocus();
            QCoreApplication::processEvents();
            const QImage before = widget->grab().toImage();
            widget->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            if (!widget->hasFocus()) continue;  // its window is not the active one here
            EXPECT_TRUE(widget->grab().toImage() != before) << where << ": " << describe(widget);
            widget->clearFocus();
        }
    });
}

}  // namespace
}  // namespace clikora::testing
