#include "drivers/MouseDeviceDriverFactory.h"

#include <gtest/gtest.h>

#include "drivers/bluetooth/RazerBluetoothDriver.h"
#include "drivers/logitech/LogitechHIDPPInterface.h"
#include "drivers/razer/RazerMouseDriver.h"
#include "drivers/steelseries/SteelSeriesMouseDriver.h"
#include "fakes/SimHidWorld.h"

namespace clikora {
namespace {

using platform::PropertyValue;
using Properties = PropertyValue::Dictionary;

TEST(MouseDeviceDriverFactory, TellsTheAttachmentOfEachRegisteredIdentifierOnly) {
    using A = MouseDriverAttachment;
    EXPECT_EQ(MouseDeviceDriverFactory::attachment("logitech-hidpp"), A::protocolInterface);
    EXPECT_EQ(MouseDeviceDriverFactory::attachment("razer-vendor-90"), A::protocolInterface);
    EXPECT_EQ(MouseDeviceDriverFactory::attachment("steelseries"), A::protocolInterface);
    EXPECT_EQ(MouseDeviceDriverFactory::attachment("razer-bluetooth"), A::logicalDevice);
    for (const char* other : {"Logitech-hidpp", "logitech-HIDPP", "", "razer", "steelseries "}) {
        EXPECT_FALSE(MouseDeviceDriverFactory::attachment(other)) << other;
    }
}

struct GateCase {
    std::string name;
    std::string driverID;
    Properties properties;
    MouseDriverConfiguration configuration;
    bool made;
};

class MouseDeviceDriverFactoryGates : public ::testing::TestWithParam<GateCase> {
protected:
    testing::SimHidWorld world_;
};

TEST_P(MouseDeviceDriverFactoryGates, MakeADriverOnlyForADeviceThatSuitsIt) {
    const auto& c = GetParam();
    auto device = world_.device(c.properties);
    auto driver =
        MouseDeviceDriverFactory::make(c.driverID, device, {world_.clock}, c.configuration);
    EXPECT_EQ(driver != nullptr, c.made);
    if (driver) {
        EXPECT_EQ(driver->driverID(), c.driverID);
    } else {
        EXPECT_EQ(device->openCount(), 0);  // a declined device is left closed
    }
}

MouseDriverConfiguration withVersion(std::int64_t version) {
    MouseDriverConfiguration configuration;
    configuration.protocolVersion = version;
    return configuration;
}

const Properties kLogitech{{"LocationID", 0x14100000}, {"MaxOutputReportSize", 20}};
const Properties kRazer{{"LocationID", 7}, {"MaxFeatureReportSize", 90}};
const Properties kBluetooth{
    {"LocationID", 7}, {"Product", "DA V2 Pro"}, {"Transport", "Bluetooth Low Energy"}};

Properties with(Properties base, const std::string& key, PropertyValue value) {
    base.insert_or_assign(key, std::move(value));
    return base;
}

Properties without(Properties base, const std::string& key) {
    base.erase(key);
    return base;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MouseDeviceDriverFactoryGates,
    ::testing::Values(
        GateCase{"logitech", "logitech-hidpp", kLogitech, {}, true},
        GateCase{"logitechLargerReports",
                 "logitech-hidpp",
                 with(kLogitech, "MaxOutputReportSize", 64),
                 {},
                 true},
        GateCase{
            "logitechNoLocation", "logitech-hidpp", without(kLogitech, "LocationID"), {}, false},
        GateCase{"logitechTextLocation",
                 "logitech-hidpp",
                 with(kLogitech, "LocationID", "1"),
                 {},
                 false},
        GateCase{"logitechShortReports",
                 "logitech-hidpp",
                 with(kLogitech, "MaxOutputReportSize", 19),
                 {},
                 false},
        GateCase{"logitechNoReportSize",
                 "logitech-hidpp",
                 without(kLogitech, "MaxOutputReportSize"),
                 {},
                 false},
        GateCase{"razer", "razer-vendor-90", kRazer, {}, true},
        GateCase{"razerNoLocation", "razer-vendor-90", without(kRazer, "LocationID"), {}, false},
        GateCase{"razer91", "razer-vendor-90", with(kRazer, "MaxFeatureReportSize", 91), {}, false},
        GateCase{"razerNoFeatureSize",
                 "razer-vendor-90",
                 without(kRazer, "MaxFeatureReportSize"),
                 {},
                 false},
        GateCase{"bluetooth", "razer-bluetooth", kBluetooth, {}, true},
        GateCase{
            "bluetoothBle", "razer-bluetooth", with(kBluetooth, "Transport", "xBLEx"), {}, true},
        GateCase{
            "bluetoothUsb", "razer-bluetooth", with(kBluetooth, "Transport", "USB"), {}, false},
        GateCase{
            "bluetoothNoTransport", "razer-bluetooth", without(kBluetooth, "Transport"), {}, false},
        GateCase{
            "bluetoothNoProduct", "razer-bluetooth", without(kBluetooth, "Product"), {}, false},
        GateCase{
            "bluetoothNoLocation", "razer-bluetooth", without(kBluetooth, "LocationID"), {}, false},
        GateCase{"steelseries31",
                 "steelseries",
                 {{"LocationID", 1}, {"MaxOutputReportSize", 31}},
                 {},
                 true},
        GateCase{"steelseries30",
                 "steelseries",
                 {{"LocationID", 1}, {"MaxOutputReportSize", 30}},
                 {},
                 false},
        GateCase{"steelseriesV1",
                 "steelseries",
                 {{"LocationID", 1}, {"MaxOutputReportSize", 31}},
                 withVersion(1),
                 true},
        GateCase{"steelseriesV2Short",
                 "steelseries",
                 {{"LocationID", 1}, {"MaxOutputReportSize", 62}},
                 withVersion(2),
                 false},
        GateCase{"steelseriesV4",
                 "steelseries",
                 {{"LocationID", 1}, {"MaxOutputReportSize", 63}},
                 withVersion(4),
                 true},
        GateCase{"steelseriesV5",
                 "steelseries",
                 {{"LocationID", 1}, {"MaxOutputReportSize", 64}},
                 withVersion(5),
                 false},
        GateCase{"steelseriesV0",
                 "steelseries",
                 {{"LocationID", 1}, {"MaxOutputReportSize", 64}},
                 withVersion(0),
                 false},
        GateCase{"steelseriesNoSize", "steelseries", {{"LocationID", 1}}, {}, false},
        GateCase{"steelseriesNoLocation", "steelseries", {{"MaxOutputReportSize", 64}}, {}, false},
        GateCase{"unregistered", "Logitech-hidpp", kLogitech, {}, false}),
    [](const auto& info) { return info.param.name; });

TEST(MouseDeviceDriverFactory, DriversThatOpenTheirDeviceGiveItBackWhenReleased) {
    testing::SimHidWorld world;
    for (const char* id : {"logitech-hidpp", "steelseries"}) {
        auto device = world.device(with(kLogitech, "MaxOutputReportSize", 64));
        auto driver = MouseDeviceDriverFactory::make(id, device, {world.clock});
        ASSERT_TRUE(driver) << id;
        EXPECT_EQ(device->openCount(), 1);
        EXPECT_TRUE(device->isScheduled());
        EXPECT_TRUE(device->hasInputReportCallback());
        driver.reset();
        EXPECT_EQ(device->openCount(), 0);
        EXPECT_FALSE(device->isScheduled());
        EXPECT_FALSE(device->hasInputReportCallback());

        device->refuseOpen(platform::HidStatus::exclusiveAccess);
        EXPECT_FALSE(MouseDeviceDriverFactory::make(id, device, {world.clock}));
        EXPECT_FALSE(device->isScheduled());
    }
    // The Razer drivers use feature reports or no HID at all: they leave the device alone.
    for (auto [id, properties] :
         {std::pair{"razer-vendor-90", kRazer}, std::pair{"razer-bluetooth", kBluetooth}}) {
        auto device = world.device(properties);
        device->refuseOpen(platform::HidStatus::exclusiveAccess);
        auto driver = MouseDeviceDriverFactory::make(id, device, {world.clock});
        ASSERT_TRUE(driver) << id;
        EXPECT_FALSE(device->isScheduled());
    }
}

TEST(MouseDeviceDriverFactory, HandsEachDriverOnlyItsPartOfTheConfiguration) {
    testing::SimHidWorld world;
    MouseDriverConfiguration full;
    full.pollingRateOptions = std::vector<std::int64_t>{125, 1000};
    full.transactionID = 0x1F;
    full.protocolVersion = 2;
    full.dpiOptions = std::vector<std::int64_t>{400, 800};
    full.dpiStep = 50;
    full.featureBlacklist = {0x8070};

    auto razer = std::dynamic_pointer_cast<RazerMouseDriver>(MouseDeviceDriverFactory::make(
        "razer-vendor-90", world.device(kRazer), {world.clock}, full));
    ASSERT_TRUE(razer);
    EXPECT_EQ(razer->pollingRateOptions(), (std::vector<std::int64_t>{125, 1000}));
    EXPECT_EQ(razer->transactionID(), 0x1F);
    auto plainRazer = std::dynamic_pointer_cast<RazerMouseDriver>(
        MouseDeviceDriverFactory::make("razer-vendor-90", world.device(kRazer), {world.clock}));
    EXPECT_FALSE(plainRazer->transactionID());
    EXPECT_TRUE(plainRazer->pollingRateOptions().empty());

    auto logitech =
        std::dynamic_pointer_cast<LogitechHIDPPInterface>(MouseDeviceDriverFactory::make(
            "logitech-hidpp", world.device(kLogitech), {world.clock}, full));
    ASSERT_TRUE(logitech);
    EXPECT_EQ(logitech->featureBlacklist(), (std::set<std::uint16_t>{0x8070}));
    EXPECT_TRUE(logitech->pollingRateOptions().empty());

    auto bluetooth = MouseDeviceDriverFactory::make("razer-bluetooth", world.device(kBluetooth),
                                                    {world.clock}, full);
    auto plainBluetooth =
        MouseDeviceDriverFactory::make("razer-bluetooth", world.device(kBluetooth), {world.clock});
    ASSERT_TRUE(bluetooth && plainBluetooth);
    EXPECT_EQ(bluetooth->writePolicy(), plainBluetooth->writePolicy());
    EXPECT_EQ(bluetooth->pollingRateOptions(), plainBluetooth->pollingRateOptions());

    auto steel = std::dynamic_pointer_cast<SteelSeriesMouseDriver>(MouseDeviceDriverFactory::make(
        "steelseries", world.device({{"LocationID", 1}, {"MaxOutputReportSize", 64}}),
        {world.clock}, full));
    ASSERT_TRUE(steel);
    EXPECT_EQ(steel->supportedPollingRateOptions(), (std::vector<std::int64_t>{125, 1000}));
    EXPECT_EQ(steel->dpiOptions(), (std::vector<std::int64_t>{400, 800}));
    EXPECT_EQ(steel->dpiStep(), 50);
    EXPECT_EQ(steel->writePolicy(), MouseDriverWritePolicy::runtimeCapabilities);
    auto plainSteel =
        std::dynamic_pointer_cast<SteelSeriesMouseDriver>(MouseDeviceDriverFactory::make(
            "steelseries", world.device({{"LocationID", 1}, {"MaxOutputReportSize", 31}}),
            {world.clock}));
    ASSERT_TRUE(plainSteel);
    EXPECT_EQ(plainSteel->supportedPollingRateOptions(),
              (std::vector<std::int64_t>{125, 250, 500, 1000}));
    EXPECT_EQ(plainSteel->dpiOptions().size(), 180u);
    EXPECT_EQ(plainSteel->dpiOptions().front(), 100);
    EXPECT_EQ(plainSteel->dpiOptions().back(), 18000);
    EXPECT_EQ(plainSteel->writePolicy(), MouseDriverWritePolicy::verifiedRoundTrip);
}

TEST(MouseDeviceDriverFactory, UntilTheProtocolsArriveDriversExchangeNothing) {
    testing::SimHidWorld world;
    std::vector<std::pair<const char*, Properties>> kinds{{"logitech-hidpp", kLogitech},
                                                          {"razer-bluetooth", kBluetooth}};
    for (const auto& [id, properties] : kinds) {
        auto device = world.device(properties);
        auto driver = MouseDeviceDriverFactory::make(id, device, {world.clock});
        ASSERT_TRUE(driver) << id;
        EXPECT_EQ(driver->readMetrics(), MouseDriverMetrics{}) << id;
        EXPECT_FALSE(driver->setDPI(800, {800})) << id;
        EXPECT_FALSE(driver->setPollingRate(1000)) << id;
        EXPECT_EQ(driver->verifyRoundTrip(MouseDriverSetting::dpi),
                  MouseDriverVerificationResult::unavailable);
        EXPECT_TRUE(device->receivedReports().empty()) << id;
    }
}

}  // namespace
}  // namespace clikora
