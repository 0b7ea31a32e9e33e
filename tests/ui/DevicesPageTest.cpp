#include "ui/DevicesPage.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "app/DemoDevices.h"
#include "platform/sim/SimBluetoothWorld.h"
#include "settings/Config.h"
#include "ui/MainWindowWorld.h"
#include "ui/PageTestSupport.h"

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

    void finishLivePass() {
        clock.settle();
        for (int step = 0; step < 100 && devices->liveRefreshInProgress(); ++step) {
            clock.advance(0.05);
        }
        clock.settle();
    }

    void start(bool demoMice = true) {
        if (demoMice) plugDemoMice(bus, bluetooth);
        appState = std::make_unique<AppState>(AppStateDependencies{
            defaults, loop, interceptor, analytics, accessibility, loginItem, console, nullptr});
        devices = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
            &bus, loop, clock, defaults, DeviceCatalog::bundled(bundle)});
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
        W* found = page->content() ? child<W>(page->content(), name) : nullptr;
        return found ? found : child<W>(page, name);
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

}  // namespace
}  // namespace clikora::testing
namespace clikora::testing {
TEST_F(DevicesPageTest, DISABLED_Dump) {
    start();
    addAll();
    for (int i = 0; i < 3; ++i) {
        clock.advance(1.0);
        finishLivePass();
    }
    for (const auto& d : devices->connectedDevices.get()) {
        std::printf(
            "%s | %s | conn=%d | dpi=%lld canDPI=%d opts=%zu | rate=%lld canRate=%d | zones=%zu | "
            "bat=%lld | drv=%s\n",
            d.id.c_str(), d.productName.c_str(), d.isConnected ? int(*d.isConnected) : -1,
            (long long)d.dpi.value_or(-1), d.canChangeDPI, d.dpiOptions.size(),
            (long long)d.pollingRateHz.value_or(-1), d.canChangePollingRate, d.lightingZones.size(),
            (long long)d.batteryPercent.value_or(-1), d.driverID.value_or("-").c_str());
    }
}
}  // namespace clikora::testing
