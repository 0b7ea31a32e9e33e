#include "ui/DevicesPage.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <map>
#include <tuple>

#include "app/DemoDevices.h"
#include "app/DevicesPageRules.h"
#include "fakes/LitHidppMouse.h"
#include "platform/sim/SimBluetoothWorld.h"
#include "platform/sim/mice/SimHidppMouse.h"
#include "settings/Config.h"
#include "ui/MainWindowWorld.h"
#include "ui/PageTestSupport.h"
#include "ui/PlainText.h"

namespace clikora::testing {
namespace {

struct DevicesPageTest : ::testing::Test, MainWindowWorld {
    platform::sim::SimBluetoothWorld bluetooth{clock};
    std::vector<std::string> clipboard;
    ui::DevicesPage* page = nullptr;

    DevicesPageTest() { bundle.setResourcesPath(CLIKORA_RESOURCES); }
    ~DevicesPageTest() override {
        window.reset();
        if (devices) finishLivePass();
        devices.reset();
    }

    void start(bool demoMice = true) {
        if (demoMice) plugDemoMice(bus, bluetooth);
        appState = std::make_unique<AppState>(AppStateDependencies{
            defaults, loop, interceptor, analytics, accessibility, loginItem, console, nullptr});
        devices = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
            &bus, loop, clock, defaults, DeviceCatalog::bundled(bundle), &analytics});
        clock.settle();
        ui::ContentView::Pages pages;
        pages.devices = [this](ui::ContentView& view) {
            page = new ui::DevicesPage(
                view, ui::DevicesPageDependencies{
                          *devices, *appState, defaults, bundle, loop,
                          [this](const std::string& text) { clipboard.push_back(text); }});
            return page;
        };
        showWindow(pages);
        view->model().selectedSection.set(MainSection::devices);
        finishLivePass();
    }

    std::string idOf(const std::string& productName) const {
        for (const auto& device : devices->connectedDevices.get()) {
            if (device.productName == productName) return device.id;
        }
        ADD_FAILURE() << "no mouse " << productName;
        return {};
    }

    // Under the card drawn last: a card drawn before may still wait for its deletion.
    template <class W = QWidget>
    W* shown(const char* name) const {
        return page->content() ? child<W>(page->content(), name) : nullptr;
    }

    QString text(const char* name) const {
        auto* label = shown<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    QWidget* card() const {
        return page->content() && page->content()->objectName() == "mouseCard" ? page->content()
                                                                               : nullptr;
    }

    void addAll() {
        for (const auto& device : devices->connectedDevices.get()) devices->addDevice(device.id);
        finishLivePass();
    }

    // Shows the named mouse's card, its values read once.
    MouseDevice show(const std::string& productName) {
        page->chooseDevice(idOf(productName));
        clock.advance(1.0);
        finishLivePass();
        return *page->selectedDevice();
    }

    int indexOf(QComboBox* combo, std::int64_t value) {
        return combo->findData(QVariant::fromValue<qlonglong>(value));
    }

    void unplug(const std::string& productName) {
        for (const auto& device : bus.devices()) {
            if (MouseDeviceManager::stringProperty(*device, "Product") == productName) {
                bus.unplug(device);
            }
        }
    }

    // A HID++ mouse with one lighting zone that takes every effect.
    void plugLitMouse() { plugLitHidppMouse(bus, {0x0000, 0x0001, 0x0003, 0x000A}); }

    QListWidget* openAddSheetList() {
        page->openAddDeviceSheet();
        clock.settle();
        return inSheet<QListWidget>(page->addDeviceSheet(), "addDeviceList");
    }

    static QListWidgetItem* rowOf(QListWidget* list, const std::string& id) {
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toString().toStdString() == id) {
                return list->item(row);
            }
        }
        return nullptr;
    }

    template <class W = QWidget>
    W* inSheet(QDialog* sheet, const char* name) {
        return sheet ? child<W>(sheet, name) : nullptr;
    }
};

TEST_F(DevicesPageTest, WithoutManagedMiceShowsTheEmptyStateAndOnlyThePlusButton) {
    start();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text("devicesEmptyText"), "No connected mouse added");
    EXPECT_FALSE(child(page, "deviceSelector")->isVisible());
    EXPECT_TRUE(child(page, "addDeviceButton")->isVisible());
    EXPECT_EQ(card(), nullptr);
}

TEST_F(DevicesPageTest, TheAddSheetAddsTheFirstAvailableMouseOnReturn) {
    start();
    child<QPushButton>(page, "addDeviceButton")->click();
    clock.settle();
    QDialog* sheet = page->addDeviceSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
    const auto available = devices->availableDevices();
    ASSERT_FALSE(available.empty());
    auto* add = inSheet<QPushButton>(sheet, "addSheetAdd");
    EXPECT_TRUE(add->isEnabled());
    press(inSheet(sheet, "addDeviceList"), Qt::Key_Return);
    clock.settle();
    EXPECT_EQ(devices->managedDeviceIDs.get(), std::set<std::string>{available.front().id});
    EXPECT_EQ(defaults.string(Config::selectedMouseDeviceIDKey), available.front().id);
    flushDeletions();
    EXPECT_EQ(page->addDeviceSheet(), nullptr);
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(text("mouseName").toStdString(),
              devices->displayName(devices->managedDevices().front()));
}

TEST_F(DevicesPageTest, ADoubleClickOnAnAddSheetRowAddsThatMouse) {
    start();
    auto* list = openAddSheetList();
    ASSERT_NE(list, nullptr);
    const auto available = devices->availableDevices();
    ASSERT_GE(available.size(), 2u);
    QListWidgetItem* second = rowOf(list, available[1].id);
    ASSERT_NE(second, nullptr);
    list->scrollToItem(second);
    const QPoint at = list->visualItemRect(second).center();
    // As a mouse sends it: a click, then the double click and its release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    clock.settle();
    EXPECT_EQ(devices->managedDeviceIDs.get(), std::set<std::string>{available[1].id});
    flushDeletions();
    EXPECT_EQ(page->addDeviceSheet(), nullptr);
}

// A long name is cut at the row's end; the list never scrolls sideways.
TEST_F(DevicesPageTest, AddSheetRowsCutLongNamesToTheirRoom) {
    auto longName = genericWirelessMouse();
    const std::string name(200, 'M');
    longName.properties.insert_or_assign("Product", name);
    longName.properties.insert_or_assign("SerialNumber", "LONG-1");
    bus.plug(longName);
    start();
    auto* list = openAddSheetList();
    ASSERT_NE(list, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    bool found = false;
    for (int row = 0; row < list->count(); ++row) {
        QWidget* widget = list->itemWidget(list->item(row));
        ASSERT_NE(widget, nullptr);
        EXPECT_LE(widget->geometry().right(), list->viewport()->width());
        auto* label = child<QLabel>(widget, "addRowName");
        if (label->text().toStdString() != name) continue;
        found = true;
        EXPECT_LT(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        // The trailing connection label stays whole at the row's end.
        auto* connection = child<QLabel>(widget, "addRowLabel");
        EXPECT_GE(connection->width(), connection->fontMetrics().horizontalAdvance("USB"));
        EXPECT_LE(connection->geometry().right(), widget->width());
    }
    EXPECT_TRUE(found);
}

TEST_F(DevicesPageTest, EscapeClosesTheAddSheetWithoutAdding) {
    start();
    page->openAddDeviceSheet();
    clock.settle();
    ASSERT_NE(page->addDeviceSheet(), nullptr);
    press(page->addDeviceSheet(), Qt::Key_Escape);
    flushDeletions();
    EXPECT_EQ(page->addDeviceSheet(), nullptr);
    EXPECT_TRUE(devices->managedDeviceIDs.get().empty());
}

TEST_F(DevicesPageTest, TheAddSheetFollowsTheStoreAndRefreshKeepsAnAvailableChoice) {
    start();
    page->openAddDeviceSheet();
    clock.settle();
    QDialog* sheet = page->addDeviceSheet();
    auto* list = inSheet<QListWidget>(sheet, "addDeviceList");
    auto* add = inSheet<QPushButton>(sheet, "addSheetAdd");
    const int before = list->count();
    const auto available = devices->availableDevices();
    ASSERT_GE(available.size(), 2u);
    QListWidgetItem* second = rowOf(list, available[1].id);
    ASSERT_NE(second, nullptr);
    second->setSelected(true);
    EXPECT_TRUE(add->isEnabled());

    // A mouse plugged in joins the list by itself; Refresh keeps a choice still available.
    plugLitMouse();
    finishLivePass();
    EXPECT_EQ(list->count(), before + 1);
    inSheet<QPushButton>(sheet, "addSheetRefresh")->click();
    clock.settle();
    EXPECT_TRUE(add->isEnabled());
    add->click();
    clock.settle();
    EXPECT_EQ(devices->managedDeviceIDs.get(), std::set<std::string>{available[1].id});
    EXPECT_EQ(defaults.string(Config::selectedMouseDeviceIDKey), available[1].id);
}

TEST_F(DevicesPageTest, AddSheetRowsOfManagedMiceCannotBeSelected) {
    start();
    addAll();
    page->openAddDeviceSheet();
    clock.settle();
    auto* list = inSheet<QListWidget>(page->addDeviceSheet(), "addDeviceList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), int(devices->connectedDevices.get().size()));
    for (int row = 0; row < list->count(); ++row) {
        EXPECT_FALSE(list->item(row)->flags() & Qt::ItemIsSelectable);
    }
    EXPECT_FALSE(inSheet<QPushButton>(page->addDeviceSheet(), "addSheetAdd")->isEnabled());
}

TEST_F(DevicesPageTest, SelectorFollowsTheStoredChoiceAndMovesLiveUpdates) {
    start();
    addAll();
    const auto managed = devices->managedDevices();
    ASSERT_GE(managed.size(), 2u);
    auto* selector = child<QToolButton>(page, "deviceSelector");
    EXPECT_TRUE(selector->isVisible());
    // No stored choice: the first mouse, with the checkmark.
    EXPECT_EQ(text("mouseName").toStdString(), devices->displayName(managed[0]));
    EXPECT_TRUE(devices->liveMetricDeviceIDs().count(managed[0].id));
    auto actions = selector->menu()->actions();
    ASSERT_EQ(actions.size(), qsizetype(managed.size()));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    // Choosing the mouse already shown keeps its mark; a single choice is no set of checkboxes.
    ASSERT_NE(actions[0]->actionGroup(), nullptr);
    EXPECT_EQ(actions[0]->actionGroup()->exclusionPolicy(),
              QActionGroup::ExclusionPolicy::Exclusive);
    EXPECT_FALSE(actions[1]->isCheckable());
    actions[0]->trigger();
    clock.settle();
    actions = selector->menu()->actions();
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_EQ(defaults.string(Config::selectedMouseDeviceIDKey), managed[0].id);

    actions[1]->trigger();
    finishLivePass();
    EXPECT_EQ(defaults.string(Config::selectedMouseDeviceIDKey), managed[1].id);
    EXPECT_EQ(text("mouseName").toStdString(), devices->displayName(managed[1]));
    EXPECT_TRUE(devices->liveMetricDeviceIDs().count(managed[1].id));
    EXPECT_FALSE(devices->liveMetricDeviceIDs().count(managed[0].id));

    // Leaving the page stops the page's live values.
    view->model().selectedSection.set(MainSection::general);
    clock.settle();
    EXPECT_FALSE(devices->liveMetricDeviceIDs().count(managed[1].id));
}

TEST_F(DevicesPageTest, AStoredMouseThatIsNotConnectedStaysStored) {
    defaults.set(Config::selectedMouseDeviceIDKey, std::string("absent"));
    start();
    addAll();
    EXPECT_EQ(text("mouseName").toStdString(),
              devices->displayName(devices->managedDevices().front()));
    EXPECT_EQ(defaults.string(Config::selectedMouseDeviceIDKey), "absent");
}

TEST_F(DevicesPageTest, RemoveClearsTheStoredSelectionOfThatMouse) {
    start();
    addAll();
    const auto managed = devices->managedDevices();
    defaults.set(Config::selectedMouseDeviceIDKey, managed[1].id);
    page->render();
    shown<QAction>("removeAction")->trigger();
    finishLivePass();
    EXPECT_FALSE(devices->managedDeviceIDs.get().count(managed[1].id));
    EXPECT_FALSE(defaults.objectExists(Config::selectedMouseDeviceIDKey));
    EXPECT_EQ(text("mouseName").toStdString(), devices->displayName(managed[0]));
}

TEST_F(DevicesPageTest, NamesAreShownAsPlainText) {
    start();
    addAll();
    const std::string id = devices->managedDevices().front().id;
    devices->setDisplayName("<b>x</b>&Quit", id);
    finishLivePass();
    auto* name = shown<QLabel>("mouseName");
    EXPECT_EQ(name->text(), "<b>x</b>&Quit");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    const auto actions = child<QToolButton>(page, "deviceSelector")->menu()->actions();
    EXPECT_EQ(actions.front()->text(), "<b>x</b>&&Quit");
    EXPECT_EQ(child<QToolButton>(page, "deviceSelector")->text(), "<b>x</b>&&Quit");
}

TEST_F(DevicesPageTest, TheRenameSheetSavesTrimmedNamesAndRefusesBlankOnes) {
    start();
    addAll();
    const MouseDevice mouse = devices->managedDevices().front();
    page->openRenameDeviceSheet(mouse);
    clock.settle();
    QDialog* sheet = page->renameDeviceSheet();
    ASSERT_NE(sheet, nullptr);
    auto* field = inSheet<QLineEdit>(sheet, "deviceNameField");
    EXPECT_EQ(field->text().toStdString(), devices->displayName(mouse));
    // The whole name is selected: typing replaces it.
    EXPECT_EQ(field->selectedText(), field->text());
    auto* save = inSheet<QPushButton>(sheet, "renameSave");
    field->setText("   ");
    EXPECT_FALSE(save->isEnabled());
    press(field, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    field->setText("  Desk mouse \n");
    press(field, Qt::Key_Return);
    flushDeletions();
    EXPECT_EQ(page->renameDeviceSheet(), nullptr);
    EXPECT_EQ(devices->deviceNames().at(mouse.id), "Desk mouse");
    EXPECT_EQ(text("mouseName"), "Desk mouse");

    page->openRenameDeviceSheet(devices->managedDevices().front());
    clock.settle();
    inSheet<QLineEdit>(page->renameDeviceSheet(), "deviceNameField")->setText("Other");
    press(page->renameDeviceSheet(), Qt::Key_Escape);
    flushDeletions();
    EXPECT_EQ(devices->deviceNames().at(mouse.id), "Desk mouse");
}

TEST_F(DevicesPageTest, TheDeviceReportIsCopiedWholeAndSaysCopiedForTwoSeconds) {
    start();
    addAll();
    shown<QPushButton>("technicalDetailsToggle")->click();
    clock.settle();
    auto button = [this] { return shown<QPushButton>("copyReportButton"); };
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->text(), "Copy device report");
    const std::string id = devices->managedDevices().front().id;
    button()->click();
    clock.settle();
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard.front(), devices->deviceReport(id, bundle));
    EXPECT_EQ(button()->text(), "Copied");
    clock.advance(1.5);
    button()->click();  // a second copy does not move the first reset
    clock.settle();
    EXPECT_EQ(button()->text(), "Copied");
    clock.advance(0.6);
    EXPECT_EQ(button()->text(), "Copy device report");
    clock.advance(2.0);
    EXPECT_EQ(button()->text(), "Copy device report");
    EXPECT_EQ(clipboard.size(), 2u);
}

TEST_F(DevicesPageTest, EveryDemoMouseShowsItsCardWithStatusAndRows) {
    start();
    addAll();
    for (const MouseDevice& mouse : devices->managedDevices()) {
        defaults.set(Config::selectedMouseDeviceIDKey, mouse.id);
        page->render();
        finishLivePass();
        SCOPED_TRACE(mouse.productName);
        const MouseDevice now = *page->selectedDevice();
        ASSERT_EQ(now.id, mouse.id);
        const QString status = text("statusText");
        const QString expected = !now.isConnected   ? QStringLiteral("Checking\u2026")
                                 : *now.isConnected ? QStringLiteral("Connected")
                                                    : QStringLiteral("Disconnected");
        EXPECT_EQ(status, expected);
        if (now.isConnected != false) {
            EXPECT_NE(shown("batteryRow"), nullptr);
            EXPECT_NE(shown("pollingRateRow"), nullptr);
            EXPECT_EQ(shown("lightingRow") != nullptr, !now.lightingZones.empty());
        }
    }
}

constexpr const char* g502 = "G502 HERO Gaming Mouse";

TEST_F(DevicesPageTest, ADPIChoiceLeavesThePickerOnTheReportedValueUntilTheMouseAnswers) {
    start();
    addAll();
    const MouseDevice mouse = show(g502);
    ASSERT_TRUE(mouse.canChangeDPI);
    ASSERT_EQ(mouse.dpi, 1600);
    auto* picker = shown<QComboBox>("dpiPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentData().toLongLong(), 1600);
    const std::int64_t other =
        mouse.dpiOptions.front() == 1600 ? mouse.dpiOptions.back() : mouse.dpiOptions.front();
    emit picker->activated(indexOf(picker, other));
    EXPECT_EQ(picker->currentData().toLongLong(), 1600);
    finishLivePass();
    EXPECT_EQ(page->selectedDevice()->dpi, other);
    EXPECT_EQ(shown<QComboBox>("dpiPicker")->currentData().toLongLong(), other);
    EXPECT_FALSE(devices->updateError.get());
}

TEST_F(DevicesPageTest, ARefusedDPIWriteShowsTheStoreTextAndKeepsTheReportedValue) {
    start();
    addAll();
    show(g502);
    QPointer<QComboBox> picker = shown<QComboBox>("dpiPicker");
    ASSERT_NE(picker, nullptr);
    // The mouse goes between drawing and the click.
    unplug(g502);
    finishLivePass();
    ASSERT_FALSE(picker.isNull());
    emit picker->activated(indexOf(picker, 800));
    clock.settle();
    EXPECT_EQ(devices->updateError.get(), "The mouse is no longer connected.");
    EXPECT_EQ(picker->currentData().toLongLong(), 1600);
    ASSERT_NE(view->updateErrorAlert(), nullptr);
    EXPECT_EQ(view->updateErrorAlert()->informativeText(), "The mouse is no longer connected.");
}

TEST_F(DevicesPageTest, CustomDPIOpensWithTheCurrentValueAndChecksWhatIsTyped) {
    start();
    addAll();
    const MouseDevice mouse = show(g502);
    auto* picker = shown<QComboBox>("dpiPicker");
    emit picker->activated(indexOf(picker, devicespage::customDPISelection));
    clock.settle();
    EXPECT_EQ(picker->currentData().toLongLong(), 1600);
    QDialog* sheet = page->customDPISheet();
    ASSERT_NE(sheet, nullptr);
    auto* field = inSheet<QLineEdit>(sheet, "customDPIField");
    auto* apply = inSheet<QPushButton>(sheet, "customDPIApply");
    auto* message = inSheet<QLabel>(sheet, "customDPIMessage");
    EXPECT_EQ(field->text(), "1600");
    EXPECT_TRUE(apply->isEnabled());
    const auto [low, high] = std::minmax_element(mouse.dpiOptions.begin(), mouse.dpiOptions.end());
    // The G502 takes five stages and nothing between them: the sheet names them.
    const QString stages = "This mouse accepts 400, 800, 1600, 3200 or 6400 DPI.";
    EXPECT_EQ(inSheet<QLabel>(sheet, "customDPIRange")->text(), stages);
    field->setText(QString::number(*low + 1));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->text(), stages);
    EXPECT_EQ(*high, 6400);
    sheet->layout()->activate();
    for (QLabel* label : {inSheet<QLabel>(sheet, "customDPIRange"), message}) {
        EXPECT_LE(label->x() + label->width(), sheet->width());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
    press(field, Qt::Key_Return);
    clock.settle();
    EXPECT_TRUE(sheet->isVisible());

    field->setText(QString::number(*low));
    EXPECT_TRUE(message->isHidden());
    press(field, Qt::Key_Return);
    finishLivePass();
    flushDeletions();
    EXPECT_EQ(page->customDPISheet(), nullptr);
    EXPECT_EQ(page->selectedDevice()->dpi, *low);

    // Escape closes without writing; the next opening starts from the current value again.
    page->beginCustomDPI(*page->selectedDevice());
    clock.settle();
    inSheet<QLineEdit>(page->customDPISheet(), "customDPIField")->setText(QString::number(*high));
    press(page->customDPISheet(), Qt::Key_Escape);
    finishLivePass();
    flushDeletions();
    EXPECT_EQ(page->customDPISheet(), nullptr);
    EXPECT_EQ(page->selectedDevice()->dpi, *low);
}

TEST_F(DevicesPageTest, TheCustomDPISheetFollowsAMouseThatLeaves) {
    start();
    addAll();
    page->beginCustomDPI(show(g502));
    clock.settle();
    QDialog* sheet = page->customDPISheet();
    ASSERT_NE(sheet, nullptr);
    unplug(g502);
    finishLivePass();
    EXPECT_EQ(inSheet<QLabel>(sheet, "customDPIRange")->text(),
              "Enter a DPI value supported by your mouse.");
    EXPECT_FALSE(inSheet<QPushButton>(sheet, "customDPIApply")->isEnabled());
    EXPECT_EQ(inSheet<QLabel>(sheet, "customDPIMessage")->text(), "Enter a whole number.");
}

TEST_F(DevicesPageTest, TheDisplayModeAddsTheMenuBarItemsRowAndItsFields) {
    start();
    addAll();
    const MouseDevice mouse = show(g502);
    appState->showMenuBarIcon.set(false);
    auto* mode = shown<QComboBox>("displayModePicker");
    EXPECT_EQ(mode->currentText(), "Hidden");
    EXPECT_EQ(shown("menuBarInfoRow"), nullptr);
    emit mode->activated(mode->findText("In menu"));
    clock.settle();
    EXPECT_EQ(devices->menuBarDisplayMode(mouse.id), MenuBarDeviceDisplayMode::menu);
    EXPECT_TRUE(appState->showMenuBarIcon.get());
    auto* summary = shown<QPushButton>("menuBarInfoSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->text().startsWith("All"));

    summary->click();
    QFrame* popover = page->menuBarInfoPopover();
    ASSERT_NE(popover, nullptr);
    auto* heading = child<QLabel>(popover, "menuBarInfoPopoverTitle");
    EXPECT_EQ(heading->text(), "Show in device menu");
    // Every text of the popover fits its row whole.
    for (QWidget* text : std::initializer_list<QWidget*>{
             heading, child<QCheckBox>(popover, "menuBarInfoField_pollingRate")}) {
        EXPECT_GE(text->width(), text->sizeHint().width()) << text->objectName().toStdString();
        EXPECT_LE(text->x() + text->width(), popover->width());
    }
    child<QCheckBox>(popover, "menuBarInfoField_name")->click();
    child<QCheckBox>(popover, "menuBarInfoField_dpi")->click();
    clock.settle();
    EXPECT_EQ(page->menuBarInfoPopover(), popover);  // stays open while toggling
    EXPECT_TRUE(
        shown<QPushButton>("menuBarInfoSummary")->text().startsWith("Battery, Polling rate"));
    popover->close();

    appState->showMenuBarIcon.set(false);
    mode = shown<QComboBox>("displayModePicker");
    emit mode->activated(mode->findText("Hidden"));
    clock.settle();
    EXPECT_EQ(shown("menuBarInfoRow"), nullptr);
    EXPECT_FALSE(appState->showMenuBarIcon.get());
}

TEST_F(DevicesPageTest, TheBatteryTurnsRedAtTwentyPercent) {
    for (const auto& [raw, text, low] :
         {std::tuple{51, "20%", true}, std::tuple{54, "21%", false}}) {
        SCOPED_TRACE(text);
        MainWindowWorld::window.reset();
        if (devices) finishLivePass();
        devices.reset();
        for (const auto& device : bus.devices()) bus.unplug(device);
        auto mouse = genericWirelessMouse();
        mouse.elements.back().value = raw;  // of 255
        bus.plug(std::move(mouse));
        view = nullptr;
        start(false);
        addAll();
        show("Wireless Optical Mouse");
        auto* battery = shown<QLabel>("batteryValue");
        ASSERT_NE(battery, nullptr);
        EXPECT_EQ(battery->text(), text);
        EXPECT_EQ(battery->property("low").toBool(), low);
        EXPECT_EQ(battery->palette().color(QPalette::WindowText) == QColor(255, 59, 48), low);
    }
}

TEST_F(DevicesPageTest, TechnicalDetailsStayExpandedForTheNextMouse) {
    start();
    addAll();
    show(g502);
    shown<QPushButton>("technicalDetailsToggle")->click();
    clock.settle();
    EXPECT_NE(shown("infoRow_10"), nullptr);
    EXPECT_EQ(child<QLineEdit>(shown("infoRow_0"), "infoValue")->text(), "logitech-hidpp");
    show("Wireless Optical Mouse");
    ASSERT_NE(shown("infoRow_10"), nullptr);
    EXPECT_EQ(child<QLineEdit>(shown("infoRow_0"), "infoValue")->text(), "Generic macOS HID");
}

TEST_F(DevicesPageTest, LightingExpandsToZoneEditorsAndSendsEachChoiceOnce) {
    plugLitMouse();
    start(false);
    addAll();
    MouseDevice mouse = show("Lit Mouse");
    for (int step = 0; step < 20 && mouse.lightingZones.empty(); ++step) {
        mouse = show("Lit Mouse");
    }
    ASSERT_EQ(mouse.lightingZones.size(), 1u);
    const MouseLightingZone zone = mouse.lightingZones.front();
    ASSERT_NE(shown("lightingRow"), nullptr);
    EXPECT_EQ(shown<QLabel>("lightingSummary")->text().toStdString(), title(zone.effect));
    auto* chevron = shown<QToolButton>("lightingChevron");
    EXPECT_EQ(chevron->accessibleName(), "Expand lighting controls");
    EXPECT_EQ(shown("lightingEditors"), nullptr);
    chevron->click();
    clock.settle();
    EXPECT_EQ(shown<QToolButton>("lightingChevron")->accessibleName(),
              "Collapse lighting controls");
    QWidget* editor = shown(QStringLiteral("zoneEditor_%1").arg(zone.id).toLatin1().constData());
    ASSERT_NE(editor, nullptr);
    auto* effects = child<QComboBox>(editor, "zoneEffectPicker");
    EXPECT_EQ(effects->count(), int(zone.supportedEffects.size()));

    // The zone's own effect sends nothing; breathing shows its rows at once and is sent.
    emit effects->activated(effects->findText(ui::toQString(title(zone.effect))));
    const auto breathing = effects->findText("Breathing");
    ASSERT_GE(breathing, 0);
    emit effects->activated(breathing);
    clock.settle();
    editor = shown(QStringLiteral("zoneEditor_%1").arg(zone.id).toLatin1().constData());
    EXPECT_NE(child(editor, "zoneBrightness"), nullptr);
    EXPECT_NE(child(editor, "zoneSpeedPicker"), nullptr);
    finishLivePass();
    EXPECT_FALSE(devices->updateError.get());
    EXPECT_EQ(page->selectedDevice()->lightingZones.front().effect, MouseLightingEffect::breathing);
    EXPECT_EQ(shown<QLabel>("lightingSummary")->text(), "Breathing");

    // The colour dialog stays open beside the window; each distinct colour is one write.
    const auto lightingWrites = [this] {
        std::size_t n = 0;
        for (const auto& event : analytics.events()) {
            n += event.name == "mouse_device_setting_changed" &&
                 event.properties.value("setting", "") == "lighting";
        }
        return n;
    };
    auto* well = shown<QPushButton>("zoneColorWell");
    ASSERT_NE(well, nullptr);
    well->click();
    QColorDialog* dialog = page->colorDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    const std::size_t before = lightingWrites();
    dialog->setCurrentColor(QColor(10, 20, 30));
    dialog->setCurrentColor(QColor(10, 20, 30));
    finishLivePass();
    EXPECT_EQ(lightingWrites(), before + 1);
    EXPECT_EQ(page->selectedDevice()->lightingZones.front().color,
              (MouseLightingColor{10, 20, 30}));
    dialog->setCurrentColor(QColor(10, 20, 31));
    finishLivePass();
    EXPECT_EQ(lightingWrites(), before + 2);
    dialog->accept();
    finishLivePass();
    EXPECT_EQ(page->selectedDevice()->lightingZones.front().color,
              (MouseLightingColor{10, 20, 31}));

    // A second click collapses.
    shown<QToolButton>("lightingChevron")->click();
    clock.settle();
    EXPECT_EQ(shown("lightingEditors"), nullptr);
}

}  // namespace
}  // namespace clikora::testing

namespace clikora::testing {
namespace {

// Scrolling down the page over a picker leaves the mouse's DPI alone until the picker is chosen.
TEST_F(DevicesPageTest, TheWheelOverAPickerWithoutFocusSendsNothingToTheMouse) {
    start();
    addAll();
    const MouseDevice mouse = show(g502);
    ASSERT_EQ(mouse.dpi, 1600);
    auto* picker = shown<QComboBox>("dpiPicker");
    ASSERT_NE(picker, nullptr);
    const QPointF at = picker->rect().center();
    QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picker, &wheel);
    finishLivePass();
    EXPECT_EQ(page->selectedDevice()->dpi, 1600);
    EXPECT_FALSE(picker->hasFocus());
    EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus);
}

// A mouse behind a receiver and mice that do not name their maker show what the driver, the
// catalog or their vendor number say.
TEST_F(DevicesPageTest, AddSheetRowsNameTheMouseAndItsMaker) {
    start();
    page->openAddDeviceSheet();
    clock.settle();
    auto* list = inSheet<QListWidget>(page->addDeviceSheet(), "addDeviceList");
    ASSERT_NE(list, nullptr);
    std::map<std::string, std::string> makers;
    for (int row = 0; row < list->count(); ++row) {
        QWidget* widget = list->itemWidget(list->item(row));
        makers[child<QLabel>(widget, "addRowName")->text().toStdString()] =
            child<QLabel>(widget, "addRowManufacturer")->text().toStdString();
    }
    // The catalog's names until a driver has read the mouse's own; the vendor's maker where the
    // mouse names none.
    EXPECT_EQ(makers.count("USB Receiver"), 0u);
    EXPECT_EQ(makers["Logitech Unifying Receiver"], "Logitech");
    EXPECT_EQ(makers["Logitech G502 HERO (wired)"], "Logitech");
    EXPECT_EQ(makers["SteelSeries Rival 310"], "SteelSeries");
    EXPECT_EQ(makers["Wireless Optical Mouse"], "Generic");
}

}  // namespace
}  // namespace clikora::testing

namespace clikora::testing {
namespace {

// The well is filled with the zone's colour as it is, the dialog offers OK and Cancel, and
// Cancel or Escape puts back the colour the zone had when it opened.
TEST_F(DevicesPageTest, TheColourWellShowsItsColourAndCancellingTheDialogPutsItBack) {
    plugLitMouse();
    start(false);
    addAll();
    MouseDevice mouse = show("Lit Mouse");
    for (int step = 0; step < 20 && mouse.lightingZones.empty(); ++step) mouse = show("Lit Mouse");
    ASSERT_EQ(mouse.lightingZones.size(), 1u);
    const std::int64_t zone = mouse.lightingZones.front().id;
    const auto zoneColor = [this] { return page->selectedDevice()->lightingZones.front().color; };
    shown<QToolButton>("lightingChevron")->click();
    clock.settle();
    auto* effects = shown<QComboBox>("zoneEffectPicker");
    ASSERT_NE(effects, nullptr);
    emit effects->activated(effects->findText("Solid"));
    finishLivePass();

    shown<QPushButton>("zoneColorWell")->click();
    QColorDialog* dialog = page->colorDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->testOption(QColorDialog::NoButtons));
    dialog->setCurrentColor(QColor(0xff, 0x00, 0x7f));
    dialog->accept();
    finishLivePass();
    ASSERT_EQ(zoneColor(), (MouseLightingColor{0xff, 0x00, 0x7f}));
    auto* well = shown<QPushButton>("zoneColorWell");
    ASSERT_NE(well, nullptr);
    const QImage drawn = well->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.rect().center()).name().toStdString(), "#ff007f");

    const auto reject = [dialog](bool escape) {
        if (escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            dialog->reject();
        }
    };
    for (const bool escape : {false, true}) {
        shown<QPushButton>("zoneColorWell")->click();
        dialog->setCurrentColor(QColor(0, 200, 0));
        finishLivePass();
        EXPECT_EQ(zoneColor(), (MouseLightingColor{0, 200, 0})) << escape;
        reject(escape);
        finishLivePass();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(zoneColor(), (MouseLightingColor{0xff, 0x00, 0x7f})) << escape;
    }

    // Breathing adds the Brightness and Speed rows: their captions are whole.
    emit shown<QComboBox>("zoneEffectPicker")
        ->activated(shown<QComboBox>("zoneEffectPicker")->findText("Breathing"));
    finishLivePass();
    QWidget* editor = shown(QStringLiteral("zoneEditor_%1").arg(zone).toLatin1().constData());
    ASSERT_NE(editor, nullptr);
    int captions = 0;
    for (auto* label : editor->findChildren<QLabel*>()) {
        if (label->text() != "Brightness" && label->text() != "Speed") continue;
        ++captions;
        EXPECT_GE(label->contentsRect().width(),
                  label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
    }
    EXPECT_EQ(captions, 2);
}

// The header's mouse picker cuts a name only where it does not fit.
TEST_F(DevicesPageTest, TheMousePickerShowsANameWholeWhereItFits) {
    start();
    addAll();
    auto* selector = child<QToolButton>(page, "deviceSelector");
    const MouseDevice mouse = show("Wireless Optical Mouse");
    for (const QString& name : {QStringLiteral("Desk"), QStringLiteral("Razer DeathAdder V3"),
                                QString(60, QLatin1Char('W'))}) {
        devices->setDisplayName(name.toStdString(), mouse.id);
        clock.settle();
        const QString shown = selector->text();
        EXPECT_LE(selector->sizeHint().width(), selector->width()) << shown.toStdString();
        if (name.size() < 60) {
            EXPECT_EQ(shown, name);
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        }
    }
}

}  // namespace
}  // namespace clikora::testing
