// Live values of the mice someone watches: when passes run, what each mouse is asked for, how
// the answers merge, and which answers arrive too late to count.
#include <gtest/gtest.h>

#include "devices/DeviceManagerWorld.h"
#include "devices/MouseDeviceManager.h"
#include "platform/sim/mice/DemoLogitechMice.h"
#include "platform/sim/mice/SimHidppReceiver.h"

namespace clikora::testing {
namespace {

using Fields = MouseDriverMetricFields;

class MouseDeviceLiveMetricsTest : public ::testing::Test, protected DeviceManagerWorld {
protected:
    // Starts the manager with one driverless mouse, which the user has added.
    std::string startManaging(platform::PropertyValue::Dictionary properties) {
        mouse = plugMouse(std::move(properties));
        start();
        settle();
        const auto id = ids().back();
        manager->addDevice(id);
        return id;
    }

    std::shared_ptr<platform::sim::VirtualHidDevice> mouse;
};

TEST_F(MouseDeviceLiveMetricsTest, NoTimerExistsWhileNothingWatches) {
    start();
    settle();
    const auto idle = clock.pendingTimerCount();
    EXPECT_EQ(manager->liveRefreshInterval(), std::nullopt);

    // Enabled page without a mouse to show, and a mouse shown while the window is away.
    manager->setDevicePageUpdatesEnabled(false);
    manager->setLiveUpdateDeviceID(std::string("page"));
    EXPECT_EQ(clock.pendingTimerCount(), idle);
    manager->setDevicePageUpdatesEnabled(true);
    EXPECT_EQ(manager->liveRefreshInterval(), 1.0);
    EXPECT_EQ(clock.pendingTimerCount(), idle + 1);
    manager->setLiveUpdateDeviceID(std::nullopt);
    EXPECT_EQ(clock.pendingTimerCount(), idle);

    manager->setMenuBarUpdateDeviceIDs({"menu"});
    manager->setMenuBarUpdateDeviceIDs({"menu"});
    EXPECT_EQ(clock.pendingTimerCount(), idle + 1);
    manager->setMenuBarUpdateDeviceIDs({});
    EXPECT_EQ(clock.pendingTimerCount(), idle);
    clock.advance(5);
    EXPECT_EQ(clock.pendingTimerCount(), idle);
}

TEST_F(MouseDeviceLiveMetricsTest, OnlyManagedMiceAreReadAndEachIsAskedForWhatItsConsumerShows) {
    start();
    manager->addDevice("a");
    manager->addDevice("b");
    manager->setMenuBarUpdateDeviceIDs({"a", "b", "unmanaged"});
    manager->setLiveUpdateDeviceID(std::string("b"));
    EXPECT_EQ(manager->liveMetricDeviceIDs(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(manager->liveMetricFields("b"), Fields::all);
    EXPECT_EQ(manager->liveMetricFields("a"),
              Fields({Fields::connection, Fields::name, Fields::battery, Fields::dpi,
                      Fields::pollingRate}));
    for (auto field : {MenuBarDeviceInfoField::battery, MenuBarDeviceInfoField::dpi,
                       MenuBarDeviceInfoField::pollingRate}) {
        manager->setMenuBarInfoFieldVisible(field, false, "a");
    }
    EXPECT_EQ(manager->liveMetricFields("a").rawValue(), 17);

    manager->setDevicePageUpdatesEnabled(false);
    EXPECT_EQ(manager->liveMetricDeviceIDs(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(manager->liveMetricFields("b").contains(Fields::capabilities), false);
    manager->setMenuBarUpdateDeviceIDs({"a"});
    EXPECT_EQ(manager->liveMetricDeviceIDs(), (std::set<std::string>{"a"}));
}

struct MergeCase {
    const char* name;
    Fields fields;
    bool driver;
    std::optional<MouseDriverMetrics> metrics;
    DriverlessReadings readings;
    std::optional<bool> connected;
    std::optional<std::int64_t> battery;
    std::optional<std::int64_t> dpi;
    std::optional<std::int64_t> pollingRate;
    std::optional<std::string> modelName;
    std::vector<std::int64_t> dpiOptions;
    MouseMetricSources sources;
};

TEST(LiveMergeTest, FieldsComeFromTheDriverThenTheDriverlessReadersThenTheMouse) {
    MouseDriverMetrics full;
    full.isConnected = true;
    full.batteryPercent = 55;
    full.dpi = 3200;
    full.pollingRateHz = 1000;
    full.deviceName = "Driver Name";
    full.dpiOptions = std::vector<std::int64_t>{400, 3200};
    MouseDriverMetrics gone;
    gone.isConnected = false;
    gone.batteryPercent = 55;
    gone.deviceName = "Driver Name";
    MouseDriverMetrics partial;
    partial.dpi = 800;
    const std::vector<std::int64_t> old{800, 1600};
    const std::vector<MergeCase> cases{
        {"full mask, driver answers all",
         Fields::all,
         true,
         full,
         {},
         true,
         55,
         3200,
         1000,
         "Driver Name",
         {400, 3200},
         {"driver", "driver"}},
        {"menu mask ignores driver's options",
         Fields({Fields::connection, Fields::dpi}),
         true,
         full,
         {},
         true,
         80,
         3200,
         125,
         "Old",
         old,
         {"driver", "driver"}},
        {"driver reports disconnected",
         Fields::all,
         true,
         gone,
         {},
         false,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "Driver Name",
         {},
         {"driver", std::nullopt}},
        {"disconnected not asked keeps connected",
         Fields::battery,
         true,
         gone,
         {},
         true,
         55,
         1600,
         125,
         "Old",
         old,
         {"driver", std::nullopt}},
        {"driver without battery leaves the old one",
         Fields::all,
         true,
         partial,
         {},
         true,
         80,
         800,
         125,
         "Old",
         old,
         {std::nullopt, "driver"}},
        {"driverless registry values",
         Fields::all,
         false,
         std::nullopt,
         {70, std::nullopt, 1200},
         true,
         70,
         1200,
         125,
         "Old",
         old,
         {"hid_registry", "hid_registry"}},
        {"driverless Bluetooth battery",
         Fields::all,
         false,
         std::nullopt,
         {std::nullopt, 40, std::nullopt},
         true,
         40,
         1600,
         125,
         "Old",
         old,
         {"ble_standard", std::nullopt}},
        {"driverless nothing found",
         Fields::all,
         false,
         std::nullopt,
         {},
         true,
         80,
         1600,
         125,
         "Old",
         old,
         {}},
        {"readings outside the mask are ignored",
         Fields::connection,
         false,
         std::nullopt,
         {70, std::nullopt, 1200},
         true,
         80,
         1600,
         125,
         "Old",
         old,
         {"hid_registry", "hid_registry"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveReadJob job;
        job.id = "m";
        job.fields = c.fields;
        job.values = {true, 80, 1600, 125, "Old", old, {}};
        const auto result = MouseDeviceManager::composeLiveResult(job, c.metrics, c.readings);
        EXPECT_EQ(
            result.values,
            (LiveMetricValues{
                c.connected, c.battery, c.dpi, c.pollingRate, c.modelName, c.dpiOptions, {}}));
        EXPECT_EQ(result.sources, c.sources);
    }
}

TEST_F(MouseDeviceLiveMetricsTest, PassesRunEverySecondAndDriverlessReadsAreThrottled) {
    const auto id = startManaging({{"Product", "Plain Mouse"},
                                   {"SerialNumber", "P"},
                                   {"BatteryPercent", 150},
                                   {"BatteryLevel", 70},
                                   {"DPI", 1600}});
    manager->setLiveUpdateDeviceID(id);
    settle();
    ASSERT_NE(find(id), nullptr);
    EXPECT_EQ(find(id)->batteryPercent, 70);
    EXPECT_EQ(find(id)->dpi, 1600);
    EXPECT_EQ(manager->metricSources().at(id),
              (MouseMetricSources{"hid_registry", "hid_registry"}));

    // The DPI is read again within a second, the battery not for a minute.
    mouse->setProperty("BatteryLevel", 20);
    mouse->setProperty("DPI", 800);
    clock.advance(1);
    EXPECT_EQ(find(id)->dpi, 800);
    EXPECT_EQ(find(id)->batteryPercent, 70);
    clock.advance(58);
    EXPECT_EQ(find(id)->batteryPercent, 70);
    EXPECT_EQ(manager->metricSources().at(id).battery, "hid_registry");
    clock.advance(1);
    EXPECT_EQ(find(id)->batteryPercent, 20);
}

TEST_F(MouseDeviceLiveMetricsTest, AMouseWhoseDPIWasNeverFoundIsRetriedOnlyEveryTenSeconds) {
    const auto id = startManaging({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}});
    manager->setLiveUpdateDeviceID(id);
    settle();
    EXPECT_EQ(find(id)->dpi, std::nullopt);
    mouse->setProperty("MouseDPI", 104857600);
    clock.advance(9);
    EXPECT_EQ(find(id)->dpi, std::nullopt);
    clock.advance(1);
    EXPECT_EQ(find(id)->dpi, 1600);
}

TEST_F(MouseDeviceLiveMetricsTest, AResultOfAMousePluggedInAgainIsDroppedAndLaterPassesGoOn) {
    const auto id =
        startManaging({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}, {"DPI", 1600}});
    manager->setMenuBarUpdateDeviceIDs({id});
    EXPECT_TRUE(manager->liveRefreshInProgress());
    // A second request during the pass is dropped, not queued.
    manager->refreshLiveMetrics();
    manager->metricsQueue().sync([] {});
    bus.unplug(mouse);
    plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}, {"DPI", 400}});
    manager->refresh();
    settle();
    EXPECT_FALSE(manager->liveRefreshInProgress());
    EXPECT_EQ(manager->metricSources().count(id), 0u);
    EXPECT_EQ(manager->connectionStates().count(id), 0u);

    clock.advance(1);
    EXPECT_EQ(manager->metricSources().at(id).dpi, "hid_registry");
    EXPECT_EQ(manager->connectionStates().at(id), true);
    EXPECT_EQ(find(id)->dpi, 400);
}

TEST_F(MouseDeviceLiveMetricsTest, AManagerReleasedDuringAPassEndsItWithoutEffect) {
    const auto id =
        startManaging({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}, {"DPI", 1600}});
    manager->setLiveUpdateDeviceID(id);
    manager.reset();
    settle();
    clock.advance(2);
}

TEST_F(MouseDeviceLiveMetricsTest, ABluetoothMouseWithoutIdentifierOrNameNeverAsksTheTransport) {
    auto mouse = plugMouse({{"SerialNumber", "B"}, {"Transport", "Bluetooth"}});
    EXPECT_EQ(MouseDeviceManager::standardBluetoothBattery(*mouse), std::nullopt);
}

// A receiver with a mouse in slot 1 and a keyboard in slot 2: while the mouse is switched off the
// keyboard still answers, and the mouse must read as gone rather than as last seen.
TEST_F(MouseDeviceLiveMetricsTest, ASwitchedOffMouseBesideAnAnsweringKeyboardIsNotConnected) {
    auto receiver = std::make_shared<platform::sim::SimHidppReceiver>();
    receiver->pair(1, std::make_shared<platform::sim::SimHidppMouse>(demoWirelessLogitechMouse()));
    platform::sim::SimHidppMouseSpec keyboard;
    keyboard.name = "Wireless Keyboard K270";
    keyboard.transports = 0x04;
    keyboard.modelIDs = {0x4003};
    keyboard.features = {0x0003, 0x0005, 0x1004};
    receiver->pair(2, std::make_shared<platform::sim::SimHidppMouse>(keyboard));
    constexpr std::int64_t kLocation = 0x14700000;
    bus.plug(logitechInterface(0xC52B, "USB Receiver", kLocation, false));
    auto hidpp = bus.plug(logitechInterface(0xC52B, "USB Receiver", kLocation, true));
    hidpp->setModel(receiver);
    start(&bus, hidppCatalog());
    settle();
    ASSERT_EQ(devices().size(), 1u);
    const auto id = devices()[0].id;
    manager->addDevice(id);
    manager->setLiveUpdateDeviceID(id);
    const auto advanceUntil = [&](auto condition, double bound) {
        for (double waited = 0; waited < bound && !condition(*find(id)); waited += 0.1) {
            clock.advance(0.1);
        }
        return condition(*find(id));
    };
    ASSERT_TRUE(
        advanceUntil([](const MouseDevice& m) { return m.isConnected == true && m.dpi; }, 5));
    EXPECT_EQ(find(id)->dpi, 1000);
    EXPECT_EQ(find(id)->modelName, "MX Master 3");

    const auto requestsToMouse = [&] {
        std::size_t count = 0;
        for (const auto& report : hidpp->receivedReports()) {
            if (report.bytes.size() > 1 && report.bytes[1] == 1) ++count;
        }
        return count;
    };
    receiver->setSilent(1, true);
    ASSERT_TRUE(advanceUntil([](const MouseDevice& m) { return m.isConnected == false; }, 3));
    EXPECT_EQ(find(id)->dpi, std::nullopt);
    EXPECT_EQ(find(id)->modelName, "MX Master 3");
    // The back-off holds: nothing is asked of the mouse for five seconds, and every pass in
    // between still finds it not connected.
    const auto atOff = requestsToMouse();
    for (int second = 0; second < 4; ++second) {
        clock.advance(1);
        EXPECT_EQ(find(id)->isConnected, false);
    }
    EXPECT_EQ(requestsToMouse(), atOff);

    receiver->setSilent(1, false);
    EXPECT_TRUE(
        advanceUntil([](const MouseDevice& m) { return m.isConnected == true && m.dpi; }, 10));
    EXPECT_EQ(find(id)->dpi, 1000);
}

}  // namespace
}  // namespace clikora::testing
