// Bluetooth mice in live passes and writes, with the transport on a simulated radio.
#include <gtest/gtest.h>

#include "devices/DeviceManagerWorld.h"
#include "devices/MouseDeviceManager.h"
#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "platform/sim/SimBluetoothWorld.h"

namespace clikora::testing {
namespace {

class MouseDeviceBluetoothLiveTest : public ::testing::Test, protected DeviceManagerWorld {
protected:
    platform::sim::SimBluetoothWorld air{clock};
    BluetoothBatteryTransport transport{clock, air};

    void SetUp() override { BluetoothBatteryTransport::setShared(&transport); }
    // A pass in flight waits on the clock for the radio, so nothing may watch when the manager
    // goes, and the clock runs until that pass is done.
    void TearDown() override {
        if (manager) {
            manager->setLiveUpdateDeviceID(std::nullopt);
            clock.advance(BluetoothBatteryTransport::callerTimeout * 2);
        }
        manager.reset();
        settle();
        BluetoothBatteryTransport::setShared(nullptr);
    }

    static Uuid uuid(std::uint8_t last) {
        std::array<std::uint8_t, 16> bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x47, 0x88,
                                           0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, last};
        return Uuid(bytes);
    }

    std::shared_ptr<platform::sim::SimBluetoothMouse> addRadioMouse(std::uint8_t id,
                                                                    std::string name, bool vendor) {
        platform::sim::SimBluetoothMouseDescription description;
        description.identifier = uuid(id);
        description.name = std::move(name);
        description.vendorService = vendor;
        return air.add(description);
    }

    // Starts the manager with one Bluetooth mouse, added by the user and shown on the page.
    std::string watch(platform::PropertyValue::Dictionary properties) {
        properties.emplace("Transport", "Bluetooth Low Energy");
        plugMouse(std::move(properties));
        start();
        settle();
        const auto id = ids().back();
        manager->addDevice(id);
        manager->setLiveUpdateDeviceID(id);
        clock.advance(3);
        return id;
    }
};

TEST_F(MouseDeviceBluetoothLiveTest, ADriverlessMouseWithoutARegistryBatteryGetsTheStandardLevel) {
    addRadioMouse(1, "Travel Mouse", false)->setBatteryLevel(64);
    const auto id = watch({{"Product", "Travel Mouse"},
                           {"VendorID", 0x046D},
                           {"ProductID", 0xB023},
                           {"LocationID", 7},
                           {"PhysicalDeviceUniqueID", uuid(1).uuidString()}});
    ASSERT_NE(find(id), nullptr);
    EXPECT_FALSE(find(id)->driverActive);
    EXPECT_EQ(find(id)->batteryPercent, 64);
    EXPECT_EQ(manager->metricSources().at(id).battery, "ble_standard");
}

TEST_F(MouseDeviceBluetoothLiveTest, ARegistryBatteryComesFirst) {
    addRadioMouse(1, "Travel Mouse", false)->setBatteryLevel(64);
    const auto id = watch({{"Product", "Travel Mouse"},
                           {"VendorID", 0x046D},
                           {"LocationID", 7},
                           {"BatteryPercent", 90},
                           {"PhysicalDeviceUniqueID", uuid(1).uuidString()}});
    EXPECT_EQ(find(id)->batteryPercent, 90);
    EXPECT_EQ(manager->metricSources().at(id).battery, "hid_registry");
}

TEST_F(MouseDeviceBluetoothLiveTest, ADPIWriteTheDriverCanMakeIsAppliedOnceItsAnswerArrives) {
    addRadioMouse(2, "Razer DeathAdder V2 Pro", true)->setBatteryLevel(72);
    const auto id = watch({{"Product", "DA V2 Pro"},
                           {"VendorID", 0x1532},
                           {"ProductID", 0x007D},
                           {"LocationID", 9},
                           {"PhysicalDeviceUniqueID", uuid(2).uuidString()}});
    const auto* device = find(id);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->driverActive);
    EXPECT_EQ(device->batteryPercent, 72);
    EXPECT_EQ(manager->metricSources().at(id).battery, "driver");
    ASSERT_TRUE(device->canChangeDPI);
    ASSERT_GE(device->dpiOptions.size(), 2u);
    const auto target = device->dpi == device->dpiOptions.front() ? device->dpiOptions.back()
                                                                  : device->dpiOptions.front();

    EXPECT_FALSE(manager->setDPI(target + 1, id));
    EXPECT_EQ(manager->updateError.get(), "Select a DPI stage supported by this mouse.");
    // A dispatched request clears the earlier text at once; the mouse changes when it answers.
    EXPECT_TRUE(manager->setDPI(target, id));
    EXPECT_EQ(manager->updateError.get(), std::nullopt);
    clock.advance(3);
    EXPECT_EQ(find(id)->dpi, target);
    EXPECT_EQ(manager->cachedMetrics().at(id).dpi, target);
    EXPECT_EQ(manager->updateError.get(), std::nullopt);
}

}  // namespace
}  // namespace clikora::testing
