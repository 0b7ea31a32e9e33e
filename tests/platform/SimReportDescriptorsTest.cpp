#include "platform/sim/SimReportDescriptors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "PropertyValuePrinter.h"
#include "ScriptedHidraw.h"
#include "platform/HidDescriptorProperties.h"

namespace clikora::platform::sim {
namespace {

TEST(SimReportDescriptors, CarryEveryRecordingByteForByte) {
    std::set<std::string> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(CLIKORA_TEST_FIXTURES) / "hid-descriptors")) {
        if (entry.path().extension() == ".hex") fixtures.insert(entry.path().stem().string());
    }
    ASSERT_FALSE(fixtures.empty());
    EXPECT_EQ(recordedReportDescriptors().size(), fixtures.size());
    for (const auto& name : fixtures) {
        EXPECT_EQ(recordedReportDescriptor(name), test::recordedDescriptor(name)) << name;
    }
    EXPECT_TRUE(recordedReportDescriptor("no-such-recording").empty());
}

std::optional<PropertyValue> propertyOf(const VirtualHidDeviceDescription& description,
                                        const char* key) {
    auto it = description.properties.find(key);
    if (it == description.properties.end()) return std::nullopt;
    return it->second;
}

TEST(SimReportDescriptors, HandWrittenOnesDescribeWhatTheySay) {
    const auto pointer = describedSimDevice(gamingPointerReportDescriptor(), {});
    EXPECT_EQ(propertyOf(pointer, "MaxInputReportSize"), PropertyValue(8));
    std::set<std::uint32_t> buttons;
    for (const auto& element : pointer.elements) {
        if (element.element.usagePage == 9) buttons.insert(element.element.usage);
    }
    EXPECT_EQ(buttons.size(), 16u);

    const auto battery = describedSimDevice(batteryMouseReportDescriptor(), {});
    EXPECT_EQ(propertyOf(battery, "PrimaryUsage"), PropertyValue(2));
    bool hasBattery = false;
    for (const auto& element : battery.elements) {
        hasBattery =
            hasBattery || (element.element.usagePage == 6 && element.element.usage == 0x20 &&
                           element.element.logicalMaximum == 255);
    }
    EXPECT_TRUE(hasBattery);

    for (std::size_t size : {32u, 64u, 515u}) {
        const auto command = describedSimDevice(steelSeriesCommandReportDescriptor(size), {});
        EXPECT_EQ(propertyOf(command, "PrimaryUsagePage"), PropertyValue(0xFFC0));
        EXPECT_EQ(propertyOf(command, "MaxOutputReportSize"),
                  PropertyValue(static_cast<std::int64_t>(size)));
        EXPECT_EQ(propertyOf(command, "MaxInputReportSize"),
                  PropertyValue(static_cast<std::int64_t>(size)));
    }
}

TEST(SimReportDescriptors, TheDescriptorWinsOverAHandSetProperty) {
    const auto device = describedSimDevice(
        recordedReportDescriptor("logitech-c547-lightspeed-receiver-if2-hidpp"),
        {{"PrimaryUsage", 2}, {"MaxOutputReportSize", 64}, {"VendorID", 0x046D}});
    EXPECT_EQ(propertyOf(device, "PrimaryUsagePage"), PropertyValue(0xFF00));
    EXPECT_EQ(propertyOf(device, "PrimaryUsage"), PropertyValue(1));
    EXPECT_EQ(propertyOf(device, "MaxOutputReportSize"), PropertyValue(20));
    EXPECT_EQ(propertyOf(device, "VendorID"), PropertyValue(0x046D));
}

}  // namespace
}  // namespace clikora::platform::sim
