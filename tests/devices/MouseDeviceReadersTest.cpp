// How the device manager reads a HID device: identifier forms, connection types, button
// counts and the driverless battery and DPI readings.
#include <gtest/gtest.h>

#include "devices/MouseDeviceManager.h"
#include "drivers/MouseDeviceDriverFactory.h"
#include "fakes/SimHidWorld.h"

namespace clikora {
namespace {

using platform::PropertyValue;
using platform::sim::SimHidElement;
using platform::sim::VirtualHidDeviceDescription;
using Properties = PropertyValue::Dictionary;

class MouseDeviceReaders : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::VirtualHidDevice> device(VirtualHidDeviceDescription d) {
        return std::make_shared<platform::sim::VirtualHidDevice>(std::move(d), world_.loop,
                                                                 world_.clock);
    }
    testing::SimHidWorld world_;
};

TEST_F(MouseDeviceReaders, IdentifierTakesTheFirstFormWhoseTextIsPresent) {
    struct Case {
        Properties properties;
        const char* expected;
    };
    const std::vector<Case> cases{
        {{{"PhysicalDeviceUniqueID", " U-1 "}, {"SerialNumber", "S"}, {"VendorID", 1}},
         "physical|U-1"},
        {{{"SerialNumber", "S9"}, {"VendorID", 0x046D}, {"ProductID", 0xC08B}},
         "serial|1133|49291|S9"},
        {{{"SerialNumber", "S9"}, {"ProductID", 5}}, "serial|0|5|S9"},
        // A serial of spaces is absent, so the address decides.
        {{{"SerialNumber", "   "}, {"DeviceAddress", "aa-bb"}}, "address|aa-bb"},
        {{{"SerialNumber", "\n"},
          {"VendorID", -2},
          {"ProductID", 3},
          {"LocationID", 0x14100000},
          {"Transport", "USB"},
          {"Product", "Mouse"}},
         "device|-2|3|336592896|USB|Mouse"},
        {{}, "device|0|0|0||Unknown Mouse"},
        // Texts where texts belong only; the letter case is kept.
        {{{"PhysicalDeviceUniqueID", 7}, {"SerialNumber", "AbC"}}, "serial|0|0|AbC"},
    };
    for (const auto& c : cases) {
        auto d = world_.device(c.properties);
        EXPECT_EQ(MouseDeviceManager::deviceIdentifier(*d), c.expected);
    }
}

TEST_F(MouseDeviceReaders, PropertyReadersTakeOnlyTheirOwnKinds) {
    auto d = world_.device({{"Number", 5},
                            {"Fraction", 2.9},
                            {"Flag", true},
                            {"Digits", "12"},
                            {"Padded", "  x \t"},
                            {"Blank", " \n"}});
    EXPECT_EQ(MouseDeviceManager::intProperty(*d, "Number"), 5);
    EXPECT_EQ(MouseDeviceManager::intProperty(*d, "Fraction"), 2);
    EXPECT_EQ(MouseDeviceManager::intProperty(*d, "Flag"), 1);
    EXPECT_EQ(MouseDeviceManager::intProperty(*d, "Digits"), std::nullopt);
    EXPECT_EQ(MouseDeviceManager::intProperty(*d, "Missing"), std::nullopt);
    EXPECT_EQ(MouseDeviceManager::stringProperty(*d, "Padded"), "x");
    EXPECT_EQ(MouseDeviceManager::stringProperty(*d, "Blank"), std::nullopt);
    EXPECT_EQ(MouseDeviceManager::stringProperty(*d, "Number"), std::nullopt);
    EXPECT_TRUE(MouseDeviceManager::boolProperty(*d, "Flag"));
    EXPECT_TRUE(MouseDeviceManager::boolProperty(*d, "Number"));
    EXPECT_FALSE(MouseDeviceManager::boolProperty(*d, "Built-In"));
    EXPECT_FALSE(MouseDeviceManager::boolProperty(*d, "Digits"));
}

TEST_F(MouseDeviceReaders, ConnectionTypeFromTransportDriverAndName) {
    // A driver that reports a receiver connection.
    auto razerDevice = world_.device({{"LocationID", 1}, {"MaxFeatureReportSize", 90}});
    auto driver = MouseDeviceDriverFactory::make("razer-vendor-90", razerDevice, {world_.clock});
    ASSERT_TRUE(driver);
    struct Case {
        std::optional<std::string> transport;
        const char* name;
        bool withDriver;
        MouseConnectionType expected;
    };
    const std::vector<Case> cases{
        {"Bluetooth Low Energy", "Mouse", false, MouseConnectionType::bluetooth},
        {"BLE", "USB Receiver", true, MouseConnectionType::bluetooth},
        {"USB", "USB Receiver", false, MouseConnectionType::wirelessReceiver},
        {"USB", "Nano Dongle", false, MouseConnectionType::wirelessReceiver},
        {"USB", "WIRELESS Mouse", false, MouseConnectionType::wirelessReceiver},
        {"USB", "Mouse 2.4G", false, MouseConnectionType::wirelessReceiver},
        {"USB", "Gaming Mouse", false, MouseConnectionType::usb},
        {"usb-c", "Gaming Mouse", false, MouseConnectionType::usb},
        {std::nullopt, "Gaming Mouse", false, MouseConnectionType::unknown},
        {"I2C", "Gaming Mouse", false, MouseConnectionType::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MouseDeviceManager::connectionType(c.transport, c.name,
                                                     c.withDriver ? driver.get() : nullptr),
                  c.expected)
            << c.transport.value_or("(none)") << " / " << c.name;
    }
}

TEST_F(MouseDeviceReaders, ButtonCountCountsDistinctButtonUsages) {
    VirtualHidDeviceDescription twoCollections;
    std::uint32_t cookie = 1;
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t usage = 1; usage <= 5; ++usage) {
            twoCollections.elements.push_back({{cookie++, 9, usage, 0, 1}, 0});
        }
    }
    twoCollections.elements.push_back({{cookie++, 9, 0, 0, 1}, 0});     // no button
    twoCollections.elements.push_back({{cookie++, 1, 0x30, 0, 1}, 0});  // an axis
    EXPECT_EQ(MouseDeviceManager::buttonCount(*device(twoCollections)), 5);
    EXPECT_EQ(MouseDeviceManager::buttonCount(*device({})), 0);
}

TEST_F(MouseDeviceReaders, DriverlessBatteryTriesPropertiesRegistryThenElements) {
    struct Case {
        const char* name;
        VirtualHidDeviceDescription description;
        std::optional<std::int64_t> expected;
    };
    std::uint32_t cookie = 0;
    const auto battery = [&](std::int64_t min, std::int64_t max, std::int64_t value,
                             platform::HidStatus status = platform::HidStatus::success) {
        return SimHidElement{{++cookie, 6, 0x20, min, max}, value, status};
    };
    std::vector<Case> cases;
    cases.push_back({"out of range passed over",
                     {{{"BatteryPercent", 150}, {"BatteryLevel", 70}}, {}, {}, {}, {}, true},
                     70});
    cases.push_back({"parents", {{}, {}, {}, {{{"BatteryStrength", 40}}}, {}, true}, 40});
    cases.push_back({"children", {{}, {}, {}, {}, {{{"BatteryPercent", 30}}}, true}, 30});
    cases.push_back({"element half", {{}, {battery(0, 255, 128)}, {}, {}, {}, true}, 50});
    cases.push_back({"element full", {{}, {battery(0, 255, 255)}, {}, {}, {}, true}, 100});
    cases.push_back({"element clamped", {{}, {battery(0, 10, 20)}, {}, {}, {}, true}, 100});
    cases.push_back({"flat range passed over",
                     {{}, {battery(5, 5, 5), battery(0, 100, 33)}, {}, {}, {}, true},
                     33});
    cases.push_back({"failed read passed over",
                     {{}, {battery(0, 100, 90, platform::HidStatus::error)}, {}, {}, {}, true},
                     std::nullopt});
    cases.push_back({"nothing", {}, std::nullopt});
    for (auto& c : cases) {
        EXPECT_EQ(MouseDeviceManager::batteryPercent(*device(c.description)), c.expected) << c.name;
    }
}

TEST_F(MouseDeviceReaders, DriverlessDPIReadsPlainAndFixedPointValues) {
    struct Case {
        const char* name;
        VirtualHidDeviceDescription description;
        std::optional<std::int64_t> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", {{{"DPI", 1600}}, {}, {}, {}, {}, true}, 1600});
    cases.push_back({"fixed point", {{{"DPI", 104857600}}, {}, {}, {}, {}, true}, 1600});
    cases.push_back({"fixed point half", {{{"DPI", 65536 * 3 / 2}}, {}, {}, {}, {}, true}, 2});
    cases.push_back(
        {"zero moves on", {{{"DPI", 0}, {"MouseDPI", 800}}, {}, {}, {}, {}, true}, 800});
    cases.push_back({"parents", {{}, {}, {}, {{{"MouseDPI", 1200}}}, {}, true}, 1200});
    cases.push_back({"not the children", {{}, {}, {}, {}, {{{"DPI", 1200}}}, true}, std::nullopt});
    for (auto& c : cases) {
        EXPECT_EQ(MouseDeviceManager::dpi(*device(c.description)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace clikora
