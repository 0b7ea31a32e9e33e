#include "devices/MouseDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/MenuBarDeviceDisplayMode.h"
#include "devices/MenuBarDeviceInfoField.h"

namespace clikora {
namespace {

TEST(MouseDevice, HardwareIdentifierPadsEachHalfAndMarksAnAbsentOne) {
    struct Case {
        std::optional<std::int64_t> vendor, product;
        const char* expected;
    };
    for (const auto& c : std::vector<Case>{{0x046D, std::nullopt, "046D:----"},
                                           {std::nullopt, std::nullopt, "----:----"},
                                           {0x1532, 0x84, "1532:0084"},
                                           {0x12345, 0xabcd, "12345:ABCD"},
                                           {0, 0, "0000:0000"}}) {
        EXPECT_EQ(MouseDevice::hardwareID(c.vendor, c.product), c.expected);
    }
    MouseDevice device;
    device.vendorID = 0x1038;
    EXPECT_EQ(device.hardwareID(), "1038:----");
}

TEST(MouseDevice, SupportTextCountsUsersOnlyForVerifiedDevices) {
    struct Case {
        DeviceSupportLevel level;
        std::optional<std::int64_t> count;
        const char* expected;
    };
    for (const auto& c :
         std::vector<Case>{{DeviceSupportLevel::verified, 1, "Verified by 1 user"},
                           {DeviceSupportLevel::verified, 12, "Verified by 12 users"},
                           {DeviceSupportLevel::verified, 0, "Verified by 0 users"},
                           {DeviceSupportLevel::verified, std::nullopt, "Hardware-verified"},
                           {DeviceSupportLevel::experimental, 5, "Protocol detected"},
                           {DeviceSupportLevel::basic, std::nullopt, "Catalog-recognized"}}) {
        MouseDevice device;
        device.supportLevel = c.level;
        device.verifiedUserCount = c.count;
        EXPECT_EQ(device.supportText(), c.expected);
    }
}

TEST(MouseDevice, VersionAndLocationKeepTheirLeadingZeros) {
    MouseDevice device;
    EXPECT_EQ(device.versionText(), std::nullopt);
    EXPECT_EQ(device.locationText(), std::nullopt);
    device.versionNumber = 0x12;
    device.locationID = 0x1420000;
    EXPECT_EQ(device.versionText(), "0x0012");
    EXPECT_EQ(device.locationText(), "0x01420000");
    device.locationID = 0x14200000;
    EXPECT_EQ(device.locationText(), "0x14200000");
}

TEST(MouseDevice, UpdatingMetricsKeepsTypeAndDPIGateWhenAbsentAndClearsTheRest) {
    MouseDevice device;
    device.id = "serial|1|2|x";
    device.batteryPercent = 80;
    device.isConnected = true;
    device.canChangeDPI = true;
    device.connectionType = MouseConnectionType::usb;
    device.buttonCount = 5;
    device.driverActive = true;
    const MouseLightingZone zone{
        1,  "Logo", {MouseLightingEffect::solid}, true, MouseLightingEffect::solid, {1, 2, 3},
        50, 0};

    auto kept = device.updatingMetrics(std::nullopt, 800, 1000, "Model", {400, 800}, true, {zone},
                                       std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(kept.batteryPercent, std::nullopt);
    EXPECT_EQ(kept.isConnected, std::nullopt);
    EXPECT_TRUE(kept.canChangeDPI);
    EXPECT_EQ(kept.connectionType, MouseConnectionType::usb);
    EXPECT_EQ(kept.dpi, 800);
    EXPECT_EQ(kept.pollingRateHz, 1000);
    EXPECT_EQ(kept.modelName, "Model");
    EXPECT_EQ(kept.dpiOptions, (std::vector<std::int64_t>{400, 800}));
    EXPECT_TRUE(kept.canChangePollingRate);
    EXPECT_EQ(kept.lightingZones, std::vector<MouseLightingZone>{zone});
    EXPECT_EQ(kept.id, device.id);
    EXPECT_EQ(kept.buttonCount, 5);
    EXPECT_TRUE(kept.driverActive);

    auto replaced = device.updatingMetrics(10, std::nullopt, std::nullopt, std::nullopt, {}, false,
                                           {}, false, false, MouseConnectionType::bluetooth);
    EXPECT_FALSE(replaced.canChangeDPI);
    EXPECT_EQ(replaced.connectionType, MouseConnectionType::bluetooth);
    EXPECT_EQ(replaced.isConnected, false);
    EXPECT_EQ(replaced.batteryPercent, 10);

    // Lighting zones compare by all their fields.
    auto dimmer = kept;
    dimmer.lightingZones[0].intensityPercent = 49;
    EXPECT_NE(dimmer, kept);
}

TEST(MouseDevice, DisplayOrderIsConnectionTitleThenNameIgnoringCaseThenIdentifier) {
    const auto make = [](std::string id, std::string name, MouseConnectionType type) {
        MouseDevice device;
        device.id = std::move(id);
        device.productName = std::move(name);
        device.connectionType = type;
        return device;
    };
    std::vector<MouseDevice> list{
        make("a", "Zed", MouseConnectionType::unknown),
        make("c", "mouse", MouseConnectionType::usb),
        make("b", "Mouse", MouseConnectionType::usb),
        make("d", "Alpha", MouseConnectionType::usb),
        make("e", "Zed", MouseConnectionType::bluetooth),
        make("f", "Zed", MouseConnectionType::wirelessReceiver),
    };
    std::sort(list.begin(), list.end(), displayOrderBefore);
    std::vector<std::string> ids;
    for (const auto& device : list) ids.push_back(device.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"f", "e", "d", "b", "c", "a"}));
}

TEST(MenuBarChoices, RawTextsTitlesAndOrder) {
    EXPECT_EQ(fromRaw<MenuBarDeviceDisplayMode>("menuBar"), MenuBarDeviceDisplayMode::menuBar);
    EXPECT_EQ(fromRaw<MenuBarDeviceDisplayMode>("MenuBar"), std::nullopt);
    EXPECT_EQ(fromRaw<MenuBarDeviceDisplayMode>("Menu"), std::nullopt);
    std::vector<std::string> modes, modeTitles;
    for (auto mode : allCases<MenuBarDeviceDisplayMode>()) {
        modes.emplace_back(rawValue(mode));
        modeTitles.emplace_back(title(mode));
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"hidden", "menu", "menuBar"}));
    EXPECT_EQ(modeTitles, (std::vector<std::string>{"Hidden", "In menu", "In menu bar"}));

    std::vector<std::string> fields, fieldTitles;
    for (auto field : allCases<MenuBarDeviceInfoField>()) {
        fields.emplace_back(rawValue(field));
        fieldTitles.emplace_back(title(field));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"name", "battery", "dpi", "pollingRate"}));
    EXPECT_EQ(fieldTitles,
              (std::vector<std::string>{"Device name", "Battery", "DPI", "Polling rate"}));
    EXPECT_EQ(fromRaw<MenuBarDeviceInfoField>("pollingrate"), std::nullopt);
}

}  // namespace
}  // namespace clikora
