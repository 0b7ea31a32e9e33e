#include "drivers/bluetooth/RazerBluetoothDriver.h"

#include <gtest/gtest.h>

#include "drivers/BluetoothWorldFixture.h"
#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "fakes/SimHidWorld.h"

namespace clikora {
namespace {

using Fields = MouseDriverMetricFields;
using platform::PropertyValue;

class RazerBluetoothDriverTest : public testing::BluetoothWorldFixture {
protected:
    testing::SimHidWorld hid;

    void SetUp() override {
        auto mouse = addMouse(1, "Razer DeathAdder V2 Pro", true, true);
        mouse->setBatteryLevel(72);
        BluetoothBatteryTransport::setShared(&transport);
    }
    void TearDown() override { BluetoothBatteryTransport::setShared(nullptr); }

    std::shared_ptr<RazerBluetoothDriver> driver(std::optional<std::string> uniqueID) {
        PropertyValue::Dictionary properties{
            {"LocationID", 9}, {"Product", "DA V2 Pro"}, {"Transport", "Bluetooth Low Energy"}};
        if (uniqueID) properties.insert_or_assign("PhysicalDeviceUniqueID", *uniqueID);
        return RazerBluetoothDriver::make(hid.device(properties), {clock});
    }

    MouseDriverMetrics read(RazerBluetoothDriver& d, Fields fields, double seconds = 1.0) {
        return run([&d, fields] { return d.readMetrics(fields); }, seconds);
    }
};

TEST_F(RazerBluetoothDriverTest, AnswersOnlyWhatTheMaskAsksFor) {
    auto d = driver(uuid(1).uuidString());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->peripheralIdentifier(), uuid(1));
    EXPECT_EQ(read(*d, Fields{Fields::connection, Fields::pollingRate}), MouseDriverMetrics{});
    const auto all = read(*d, Fields::all);
    EXPECT_EQ(all.batteryPercent, 72);
    EXPECT_EQ(all.dpi, 1600);
    EXPECT_EQ(all.dpiOptions, (std::vector<std::int64_t>{800, 1600, 3200}));
    EXPECT_EQ(all.isConnected, std::nullopt);
    EXPECT_EQ(all.pollingRateHz, std::nullopt);
    const auto batteryOnly = read(*d, Fields::battery);
    EXPECT_EQ(batteryOnly.batteryPercent, 72);
    EXPECT_EQ(batteryOnly.dpi, std::nullopt);
    EXPECT_EQ(batteryOnly.dpiOptions, std::nullopt);
    EXPECT_EQ(d->probeLog(), transport.probeLog());
}

TEST_F(RazerBluetoothDriverTest, CanChangeDpiOnceTheStagesAreKnownAndForwardsTheWrite) {
    auto d = driver(uuid(1).uuidString());
    ASSERT_TRUE(d);
    EXPECT_FALSE(run([&] { return d->canChangeDPI(); }));
    EXPECT_FALSE(run([&] { return d->setDPI(800, {800}); }));
    read(*d, Fields::all);
    EXPECT_TRUE(run([&] { return d->canChangeDPI(); }));
    EXPECT_TRUE(run([&] { return d->setDPI(800, {800, 1600}); }));
    EXPECT_EQ(read(*d, Fields::dpi).dpi, 800);
}

TEST_F(RazerBluetoothDriverTest, WithoutAUsableIdentifierTheProductNameFindsTheMouse) {
    for (std::optional<std::string> uniqueID : {std::optional<std::string>{}, {"not-a-uuid"}}) {
        auto d = driver(uniqueID);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->peripheralIdentifier(), std::nullopt);
    }
    // "DA V2 Pro" is not part of the advertised name, so only the identifier finds this one.
    EXPECT_EQ(read(*driver(std::nullopt), Fields::battery, 4.0).batteryPercent, std::nullopt);
    auto named = addMouse(2, "DA V2 Pro", true, false);
    named->setBatteryLevel(33);
    clock.advance(5);
    EXPECT_EQ(read(*driver(std::nullopt), Fields::battery).batteryPercent, 33);
}

TEST_F(RazerBluetoothDriverTest, WithoutATransportItAnswersNothing) {
    BluetoothBatteryTransport::setShared(nullptr);
    auto d = driver(uuid(1).uuidString());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->readMetrics(), MouseDriverMetrics{});
    EXPECT_FALSE(d->canChangeDPI());
    EXPECT_FALSE(d->setDPI(800, {800}));
    EXPECT_EQ(d->probeLog(), nullptr);
}

}  // namespace
}  // namespace clikora
