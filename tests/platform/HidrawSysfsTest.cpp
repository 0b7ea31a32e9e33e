#include "platform/linux/HidrawSysfs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "PropertyValuePrinter.h"
#include "ScriptedHidraw.h"

namespace clikora::platform::linux {
namespace {

using test::FakeSysfs;

std::string uevent(const std::string& id, const std::string& name, const std::string& uniq) {
    return "DRIVER=hid-generic\nHID_ID=" + id + "\nHID_NAME=" + name +
           "\nHID_PHYS=usb-0000:00:14.0-1/input0\nHID_UNIQ=" + uniq + "\nMODALIAS=hid:x\n";
}

class HidrawSysfsTest : public ::testing::Test {
protected:
    HidrawSysfsTest() {
        receiver_ = sysfs_.usbDevice("3-1", {{"idVendor", "046d"},
                                             {"idProduct", "c52b"},
                                             {"product", "USB Receiver"},
                                             {"manufacturer", "Logitech"},
                                             {"bcdDevice", "1211"}});
        pointer_ =
            sysfs_.hidDevice(receiver_ / "3-1:1.0", "0003:046D:C52B.0001",
                             uevent("0003:0000046D:0000C52B", "Logitech USB Receiver", ""),
                             test::recordedDescriptor("pixart-093a-2510-usb-mouse"), "hidraw0");
        commands_ = sysfs_.hidDevice(
            receiver_ / "3-1:1.2", "0003:046D:C52B.0003",
            uevent("0003:0000046D:0000C52B", "Logitech USB Receiver", ""),
            test::recordedDescriptor("logitech-unifying-receiver-if2-hidpp-dj"), "hidraw2");
    }

    std::optional<PropertyValue> property(const std::filesystem::path& node, const char* key) {
        auto description = describeHidrawNode(node);
        if (!description) return std::nullopt;
        auto it = description->properties.find(key);
        if (it == description->properties.end()) return std::nullopt;
        return it->second;
    }

    FakeSysfs sysfs_;
    std::filesystem::path receiver_, pointer_, commands_;
};

TEST_F(HidrawSysfsTest, DescribesAUsbInterfaceFromItsDeviceAndDescriptor) {
    auto description = describeHidrawNode(commands_);
    ASSERT_TRUE(description);
    const PropertyValue::Array pairs{
        PropertyValue::Dictionary{{"DeviceUsagePage", 0xFF00}, {"DeviceUsage", 1}},
        PropertyValue::Dictionary{{"DeviceUsagePage", 0xFF00}, {"DeviceUsage", 2}},
        PropertyValue::Dictionary{{"DeviceUsagePage", 0xFF00}, {"DeviceUsage", 4}}};
    auto p = description->properties;
    p.erase("LocationID");
    p.erase("ReportDescriptor");
    EXPECT_EQ(p, (PropertyValue::Dictionary{{"VendorID", 0x046D},
                                            {"ProductID", 0xC52B},
                                            {"Product", "USB Receiver"},
                                            {"Manufacturer", "Logitech"},
                                            {"VersionNumber", 0x1211},
                                            {"Transport", "USB"},
                                            {"Built-In", false},
                                            {"PrimaryUsagePage", 0xFF00},
                                            {"PrimaryUsage", 1},
                                            {"DeviceUsagePairs", pairs},
                                            {"MaxInputReportSize", 32},
                                            {"MaxOutputReportSize", 32},
                                            {"MaxFeatureReportSize", 0}}));
    EXPECT_EQ(description->properties.at("ReportDescriptor"),
              PropertyValue(test::recordedDescriptor("logitech-unifying-receiver-if2-hidpp-dj")));
}

TEST_F(HidrawSysfsTest, InterfacesOfOneDeviceShareALocationAndTwoDevicesDoNot) {
    auto razer = sysfs_.usbDevice("3-2", {{"idVendor", "1532"}, {"idProduct", "0084"}});
    auto other = sysfs_.hidDevice(
        razer / "3-2:1.0", "0003:1532:0084.0004",
        uevent("0003:00001532:00000084", "Razer Mouse", ""),
        test::recordedDescriptor("razer-blade17-if2-mouse-with-90byte-feature"), "hidraw3");
    const auto location = property(pointer_, "LocationID");
    ASSERT_TRUE(location && location->isInteger());
    EXPECT_GE(*location->asInteger(), 0);
    EXPECT_LE(*location->asInteger(), std::int64_t{0xFFFFFFFF});
    EXPECT_EQ(property(commands_, "LocationID"), location);
    EXPECT_NE(property(other, "LocationID"), location);
    EXPECT_EQ(property(other, "MaxFeatureReportSize"), PropertyValue(90));
}

TEST_F(HidrawSysfsTest, AMouseBehindAReceiverKeepsItsOwnNameAndTheReceiversLocation) {
    auto child = sysfs_.hidDevice(
        commands_.parent_path().parent_path(), "0003:046D:4079.0005",
        uevent("0003:0000046D:00004079", "Logitech G Pro Wireless", ""),
        test::recordedDescriptor("logitech-dj-child-g-pro-wireless-4079-linux"), "hidraw5");
    EXPECT_EQ(property(child, "Product"), PropertyValue("Logitech G Pro Wireless"));
    EXPECT_EQ(property(child, "ProductID"), PropertyValue(0x4079));
    EXPECT_EQ(property(child, "Manufacturer"), std::nullopt);
    EXPECT_EQ(property(child, "Transport"), PropertyValue("USB"));
    EXPECT_EQ(property(child, "LocationID"), property(commands_, "LocationID"));
}

TEST_F(HidrawSysfsTest, BluetoothMiceAreKnownByTheirAddress) {
    const auto uhid = sysfs_.root() / "devices/virtual/misc/uhid";
    const auto mx = test::recordedDescriptor("logitech-mx-anywhere-3-ble-b025");
    auto first = sysfs_.hidDevice(
        uhid, "0005:046D:B025.0006",
        uevent("0005:0000046D:0000B025", "MX Anywhere 3", "d4:12:ab:cd:ef:01"), mx, "hidraw6");
    // The same mouse after it reconnected, with a new instance number.
    auto again = sysfs_.hidDevice(
        uhid, "0005:046D:B025.0007",
        uevent("0005:0000046D:0000B025", "MX Anywhere 3", "d4:12:ab:cd:ef:01"), mx, "hidraw7");
    auto another = sysfs_.hidDevice(
        uhid, "0005:046D:B025.0008",
        uevent("0005:0000046D:0000B025", "MX Anywhere 3", "d4:12:ab:cd:ef:02"), mx, "hidraw8");
    auto classic = sysfs_.hidDevice(
        sysfs_.root() / "devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/bluetooth/hci0/hci0:256",
        "0005:1532:0062.0009",
        uevent("0005:00001532:00000062", "Razer Atheris", "aa:bb:cc:dd:ee:ff"),
        test::recordedDescriptor("pixart-093a-2510-usb-mouse"), "hidraw9");
    sysfs_.usbDevice("1-7", {{"idVendor", "8087"}, {"idProduct", "0029"}});

    EXPECT_EQ(property(first, "Transport"), PropertyValue("Bluetooth Low Energy"));
    EXPECT_EQ(property(first, "SerialNumber"), PropertyValue("d4:12:ab:cd:ef:01"));
    EXPECT_EQ(property(first, "Product"), PropertyValue("MX Anywhere 3"));
    EXPECT_EQ(property(first, "MaxOutputReportSize"), PropertyValue(20));
    EXPECT_EQ(property(again, "LocationID"), property(first, "LocationID"));
    EXPECT_NE(property(another, "LocationID"), property(first, "LocationID"));
    EXPECT_EQ(property(first, "PhysicalDeviceUniqueID"), std::nullopt);
    // A classic connection hangs from its adapter, which may sit on USB.
    EXPECT_EQ(property(classic, "Transport"), PropertyValue("Bluetooth"));
    EXPECT_EQ(property(classic, "Product"), PropertyValue("Razer Atheris"));
    EXPECT_NE(property(classic, "LocationID"), property(first, "LocationID"));
}

TEST_F(HidrawSysfsTest, NodesThatCannotBeDescribedAreLeftOut) {
    auto bad = sysfs_.hidDevice(receiver_ / "3-1:1.1", "0003:046D:C52B.0002",
                                uevent("0003:0000046D:0000C52B", "x", ""), {0xA1, 0x01}, "hidraw1");
    EXPECT_FALSE(describeHidrawNode(bad));
    auto noId = sysfs_.hidDevice(receiver_ / "3-1:1.3", "0003:046D:C52B.0009", "HID_NAME=x\n",
                                 test::recordedDescriptor("pixart-093a-2510-usb-mouse"), "hidraw4");
    EXPECT_FALSE(describeHidrawNode(noId));
    EXPECT_FALSE(describeHidrawNode(sysfs_.root() / "nowhere/hidraw/hidraw9"));
}

TEST_F(HidrawSysfsTest, ReadsTheBatteryTheKernelReads) {
    const auto hid = commands_.parent_path().parent_path();
    EXPECT_EQ(readHidBatteryPercent(hid), std::nullopt);
    FakeSysfs::write(hid / "power_supply/hidpp_battery_0/capacity", "150\n");
    EXPECT_EQ(readHidBatteryPercent(hid), std::nullopt);
    FakeSysfs::write(hid / "power_supply/hidpp_battery_1/capacity", "85\n");
    EXPECT_EQ(readHidBatteryPercent(hid), 85);
}

}  // namespace
}  // namespace clikora::platform::linux
