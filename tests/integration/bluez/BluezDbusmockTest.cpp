#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <optional>

#include "MockBluez.h"
#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "platform/PrivateDbusDaemon.h"
#include "platform/SerialQueue.h"
#include "platform/SystemClock.h"
#include "platform/linux/BluezBluetoothStack.h"
#include "platform/linux/BluezBusLoader.h"
#include "platform/linux/BluezObjectTree.h"
#include "platform/sim/SimBluetoothWorld.h"

namespace clikora {
namespace {

using namespace std::chrono_literals;
using platform::linux::BluezBluetoothStack;
using platform::linux::BluezObjectTree;
using platform::linux::OpenSystemBluezBus;
using Properties = test::MockBluez::Properties;

// Waits on conditions only, each bounded so that a hang fails the test instead of stalling it.
// The transport gives up on its own after four seconds; this leaves room for a slow run.
constexpr auto kBound = 10s;

const std::string kHid = "00001812-0000-1000-8000-00805f9b34fb";
const std::string kBattery = "0000180f-0000-1000-8000-00805f9b34fb";
const std::string kVendor =
    platform::sim::SimGattIdentifiers::vendorService.full().lowercaseString();
const std::string kTravelAddress = "C4:0B:31:6A:10:01";
const std::string kRazerAddress = "C4:0B:31:6A:10:02";

template <class T>
sdbus::Variant variant(T value) {
    return sdbus::Variant(std::move(value));
}

// The program's BlueZ backend as it ships, the module and all, on a system bus that is a private
// dbus-daemon with dbusmock's BlueZ on it. The transport's blocking calls are made from a queue
// standing in for the device manager's.
class BluezDbusmock : public ::testing::Test {
protected:
    test::PrivateDbusDaemon daemon;
    std::optional<test::MockBluez> bluez;
    platform::SystemClock& clock = platform::SystemClock::shared();
    OpenSystemBluezBus openSystemBus = nullptr;
    std::optional<BluezBluetoothStack> stack;
    std::optional<BluetoothBatteryTransport> transport;
    std::optional<platform::SerialQueue> io;

    void SetUp() override {
        ASSERT_FALSE(daemon.address().empty()) << "dbus-daemon did not start";
        // The backend opens "the system bus": this one, never the machine's.
        ASSERT_EQ(::setenv("DBUS_SYSTEM_BUS_ADDRESS", daemon.address().c_str(), 1), 0);
        auto loaded = platform::linux::loadBluezModule(CLIKORA_BLUEZ_MODULE);
        ASSERT_TRUE(std::holds_alternative<OpenSystemBluezBus>(loaded))
            << std::get<std::string>(loaded);
        openSystemBus = std::get<OpenSystemBluezBus>(loaded);
        bluez.emplace(daemon.address());
        ASSERT_TRUE(bluez->start()) << "dbusmock's BlueZ did not come on the bus";
        bluez->addAdapter();
        stack.emplace(
            [open = openSystemBus] { return std::unique_ptr<platform::linux::BluezBus>(open()); });
        transport.emplace(clock, *stack);
        io.emplace("test.deviceIO", clock);
    }

    void TearDown() override {
        // A frozen mock must not hold the teardown of calls still waiting on it.
        if (bluez) bluez->thaw();
        io.reset();
        transport.reset();
        stack.reset();
        bluez.reset();
    }

    // Runs `work` on the stand-in queue; its answer, or a failure when none came in time.
    template <class F>
    auto call(F work) -> decltype(work()) {
        auto answer = std::make_shared<std::promise<decltype(work())>>();
        auto future = answer->get_future();
        io->async([answer, work] { answer->set_value(work()); });
        if (future.wait_for(kBound) != std::future_status::ready) {
            ADD_FAILURE() << "the call did not return";
            return {};
        }
        return future.get();
    }

    std::optional<std::int64_t> battery(const std::string& address, const std::string& name) {
        return call([this, identifier = BluezObjectTree::identifierOfAddress(address), name] {
            return transport->readBattery(identifier, name);
        });
    }

    std::optional<RazerBluetoothMetrics> metrics(const std::string& address,
                                                 const std::string& name) {
        return call([this, identifier = BluezObjectTree::identifierOfAddress(address), name] {
            return transport->readMetrics(identifier, name, MouseDriverMetricFields::all);
        });
    }

    // An LE mouse whose level BlueZ keeps as Battery1, as current BlueZ does.
    std::string addTravelMouse(std::uint8_t level) {
        const auto path = bluez->addMouse(kTravelAddress, "BT Travel Mouse", {kHid, kBattery});
        bluez->addBattery(path, {{"Percentage", variant(level)}});
        return path;
    }

    void addRazerMouse(std::uint8_t level, bool hostileNotifications = false) {
        const auto path =
            bluez->addMouse(kRazerAddress, "Razer DeathAdder V2 Pro", {kHid, kBattery, kVendor});
        bluez->addBattery(path, {{"Percentage", variant(level)}});
        bluez->addRazerService(path, hostileNotifications);
    }
};

// With or without values no mouse sends (not bytes; 64 KiB) notified before the answer.
class BluezDbusmockRazer : public BluezDbusmock, public ::testing::WithParamInterface<bool> {};

TEST_F(BluezDbusmock, ReadsTheBatteryOfAPairedConnectedMouse) {
    addTravelMouse(46);
    EXPECT_EQ(battery(kTravelAddress, "BT Travel Mouse"), 46);
}

TEST_P(BluezDbusmockRazer, ARazerMouseAnswersItsStageTableInNotifications) {
    addRazerMouse(72, GetParam());

    const auto result = metrics(kRazerAddress, "DA V2 Pro");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryPercent, 72);
    EXPECT_EQ(result->dpi, 1600);
    EXPECT_EQ(result->dpiOptions, (std::vector<std::int64_t>{800, 1600, 3200}));
    // The stage table came as a header and two frames, each a PropertiesChanged of the mock's.
    std::vector<platform::Bytes> notified;
    for (const auto& entry : transport->probeLog()->entries()) {
        if (entry.label == "vendor notify") notified.push_back(entry.bytes);
    }
    ASSERT_EQ(notified.size(), 3u);
    EXPECT_EQ(notified[0], (platform::Bytes{0x31, 0x26, 0, 0, 0, 0, 0, 0x02}));
}

INSTANTIATE_TEST_SUITE_P(Notifications, BluezDbusmockRazer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "hostile" : "plain"; });

// Objects no BlueZ would make sit beside the mouse: each is ignored, and the mouse still reads.
TEST_F(BluezDbusmock, HostileObjectsBesideAMouseAreIgnored) {
    const std::string device = "org.bluez.Device1";
    const std::string adapter = test::MockBluez::adapterPath;
    const std::string hugeName(1 << 20, 'M');
    struct Case {
        std::string path;
        std::string interface;
        Properties properties;
    };
    const std::vector<Case> cases{
        // Every property of the wrong type.
        {adapter + "/dev_D0_00_00_00_00_01",
         device,
         {{"Address", variant(std::int32_t(7))},
          {"Name", variant(std::uint32_t(1))},
          {"Adapter", variant(true)},
          {"Connected", variant(std::string("yes"))},
          {"ServicesResolved", variant(std::int16_t(1))},
          {"UUIDs", variant(std::vector<std::int32_t>{1, 2, 3})}}},
        // Right types, nonsense values, and a name of a mebibyte.
        {adapter + "/dev_D0_00_00_00_00_02",
         device,
         {{"Address", variant(std::string("not an address"))},
          {"Name", variant(hugeName)},
          {"Adapter", variant(sdbus::ObjectPath(adapter))},
          {"Connected", variant(true)},
          {"UUIDs", variant(std::vector<std::string>{"zz", "", hugeName.substr(0, 4096)})}}},
        // A connected HID device with a huge name and five thousand service UUIDs.
        {adapter + "/dev_D0_00_00_00_00_03",
         device,
         {{"Address", variant(std::string("D0:00:00:00:00:03"))},
          {"Name", variant(hugeName)},
          {"Adapter", variant(sdbus::ObjectPath(adapter))},
          {"Connected", variant(true)},
          {"ServicesResolved", variant(true)},
          {"UUIDs", variant(std::vector<std::string>(5000, kHid))}}},
        // GATT objects whose identifying properties are missing or of the wrong type.
        {adapter + "/dev_D0_00_00_00_00_02/service0001",
         "org.bluez.GattService1",
         {{"UUID", variant(std::vector<std::uint8_t>{0x18, 0x0F})},
          {"Device", variant(std::int64_t(1))}}},
        {adapter + "/dev_D0_00_00_00_00_02/service0001/char0002",
         "org.bluez.GattCharacteristic1",
         {{"UUID", variant(hugeName)}, {"Service", variant(std::string(hugeName))}}},
        {"/org/bluez/hci0/" + std::string(60'000, 'p'),
         device,
         {{"Address", variant(std::string("D0:00:00:00:00:06"))}}},
    };
    for (const auto& entry : cases) bluez->addObject(entry.path, entry.interface, entry.properties);
    // Levels of the wrong type and out of range, on connected devices.
    bluez->addBattery(adapter + "/dev_D0_00_00_00_00_02",
                      {{"Percentage", variant(std::string("99"))}});
    bluez->addBattery(adapter + "/dev_D0_00_00_00_00_03",
                      {{"Percentage", variant(std::uint8_t(250))}});
    addTravelMouse(58);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(battery(kTravelAddress, "BT Travel Mouse"), 58);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(BluezDbusmock, AThousandDevicesDoNotHideTheMouse) {
    bluez->addDevices(1000);
    addTravelMouse(64);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(battery(kTravelAddress, "BT Travel Mouse"), 64);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// BlueZ crashes and a new one comes up on the same bus: the backend lists it afresh.
TEST_F(BluezDbusmock, ABlueZThatVanishesAndComesBackIsListedAgain) {
    addTravelMouse(46);
    EXPECT_EQ(battery(kTravelAddress, "BT Travel Mouse"), 46);

    ASSERT_TRUE(bluez->kill());
    // A read while BlueZ is gone answers, with what is known or nothing, but in time.
    (void)battery("C4:0B:31:6A:10:03", "Gone Mouse");

    ASSERT_TRUE(bluez->start());
    bluez->addAdapter();
    // Made whole at once: the read below must not race the mouse's making.
    bluez->addWholeMouse(kRazerAddress, "Razer DeathAdder V2 Pro", {kHid, kBattery}, 33);
    // A mouse the first BlueZ never had: no back-off from the read while it was gone applies.
    EXPECT_EQ(battery(kRazerAddress, "Razer DeathAdder V2 Pro"), 33);
}

// BlueZ stops answering in the middle of a vendor exchange: the call ends by the transport's own
// time-out, not by BlueZ's answer.
TEST_F(BluezDbusmock, AFrozenBlueZEndsTheCallInBoundedTime) {
    addRazerMouse(72);
    addTravelMouse(46);
    // The backend has listed the tree before the freeze.
    EXPECT_EQ(battery(kTravelAddress, "BT Travel Mouse"), 46);

    bluez->freeze();
    const auto started = std::chrono::steady_clock::now();
    const auto frozen = metrics(kRazerAddress, "DA V2 Pro");
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::duration<double>(BluetoothBatteryTransport::callerTimeout + 1));
    EXPECT_FALSE(frozen && frozen->dpi);
    bluez->thaw();
}

// BlueZ stops before it answers the backend's first listing and runs again within the listing's
// time-out: the read in between ends in time, and the late listing serves the next one.
TEST_F(BluezDbusmock, AListingThatAnswersLateServesTheNextRead) {
    addRazerMouse(72);
    addTravelMouse(46);
    bluez->freeze();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(battery(kRazerAddress, "Razer DeathAdder V2 Pro"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::duration<double>(BluetoothBatteryTransport::callerTimeout + 1));
    bluez->thaw();
    EXPECT_EQ(battery(kTravelAddress, "BT Travel Mouse"), 46);
}

}  // namespace
}  // namespace clikora
