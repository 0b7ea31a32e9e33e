#include "platform/sim/SimReportDescriptors.h"

#include "platform/HidDescriptorProperties.h"

namespace clikora::platform::sim {

Bytes recordedReportDescriptor(std::string_view name) {
    for (const auto& [recordedName, bytes] : recordedReportDescriptors()) {
        if (recordedName == name) return bytes;
    }
    return {};
}

// Items one to a line, so that each reads as a descriptor tool prints it.
// clang-format off
Bytes gamingPointerReportDescriptor() {
    return {
        0x05, 0x01,              // Usage Page (Generic Desktop)
        0x09, 0x02,              // Usage (Mouse)
        0xA1, 0x01,              // Collection (Application)
        0x09, 0x01,              //   Usage (Pointer)
        0xA1, 0x00,              //   Collection (Physical)
        0x05, 0x09,              //     Usage Page (Button)
        0x19, 0x01,              //     Usage Minimum (1)
        0x29, 0x10,              //     Usage Maximum (16)
        0x15, 0x00,              //     Logical Minimum (0)
        0x25, 0x01,              //     Logical Maximum (1)
        0x95, 0x10,              //     Report Count (16)
        0x75, 0x01,              //     Report Size (1)
        0x81, 0x02,              //     Input (Data, Variable, Absolute)
        0x05, 0x01,              //     Usage Page (Generic Desktop)
        0x16, 0x01, 0x80,        //     Logical Minimum (-32767)
        0x26, 0xFF, 0x7F,        //     Logical Maximum (32767)
        0x75, 0x10,              //     Report Size (16)
        0x95, 0x02,              //     Report Count (2)
        0x09, 0x30,              //     Usage (X)
        0x09, 0x31,              //     Usage (Y)
        0x81, 0x06,              //     Input (Data, Variable, Relative)
        0x15, 0x81,              //     Logical Minimum (-127)
        0x25, 0x7F,              //     Logical Maximum (127)
        0x75, 0x08,              //     Report Size (8)
        0x95, 0x01,              //     Report Count (1)
        0x09, 0x38,              //     Usage (Wheel)
        0x81, 0x06,              //     Input (Data, Variable, Relative)
        0x05, 0x0C,              //     Usage Page (Consumer)
        0x0A, 0x38, 0x02,        //     Usage (AC Pan)
        0x95, 0x01,              //     Report Count (1)
        0x81, 0x06,              //     Input (Data, Variable, Relative)
        0xC0,                    //   End Collection
        0xC0,                    // End Collection
    };
}

Bytes batteryMouseReportDescriptor() {
    return {
        0x05, 0x01,              // Usage Page (Generic Desktop)
        0x09, 0x02,              // Usage (Mouse)
        0xA1, 0x01,              // Collection (Application)
        0x09, 0x01,              //   Usage (Pointer)
        0xA1, 0x00,              //   Collection (Physical)
        0x05, 0x09,              //     Usage Page (Button)
        0x19, 0x01,              //     Usage Minimum (1)
        0x29, 0x03,              //     Usage Maximum (3)
        0x15, 0x00,              //     Logical Minimum (0)
        0x25, 0x01,              //     Logical Maximum (1)
        0x75, 0x01,              //     Report Size (1)
        0x95, 0x03,              //     Report Count (3)
        0x81, 0x02,              //     Input (Data, Variable, Absolute)
        0x75, 0x05,              //     Report Size (5)
        0x95, 0x01,              //     Report Count (1)
        0x81, 0x01,              //     Input (Constant)
        0x05, 0x01,              //     Usage Page (Generic Desktop)
        0x09, 0x30,              //     Usage (X)
        0x09, 0x31,              //     Usage (Y)
        0x09, 0x38,              //     Usage (Wheel)
        0x15, 0x81,              //     Logical Minimum (-127)
        0x25, 0x7F,              //     Logical Maximum (127)
        0x75, 0x08,              //     Report Size (8)
        0x95, 0x03,              //     Report Count (3)
        0x81, 0x06,              //     Input (Data, Variable, Relative)
        0xC0,                    //   End Collection
        0x05, 0x06,              //   Usage Page (Generic Device Controls)
        0x09, 0x20,              //   Usage (Battery Strength)
        0x15, 0x00,              //   Logical Minimum (0)
        0x26, 0xFF, 0x00,        //   Logical Maximum (255)
        0x75, 0x08,              //   Report Size (8)
        0x95, 0x01,              //   Report Count (1)
        0x81, 0x02,              //   Input (Data, Variable, Absolute)
        0xC0,                    // End Collection
    };
}

Bytes steelSeriesCommandReportDescriptor(std::size_t reportBytes) {
    const auto low = static_cast<std::uint8_t>(reportBytes & 0xFF);
    const auto high = static_cast<std::uint8_t>((reportBytes >> 8) & 0xFF);
    return {
        0x06, 0xC0, 0xFF,        // Usage Page (Vendor 0xFFC0)
        0x09, 0x01,              // Usage (1)
        0xA1, 0x01,              // Collection (Application)
        0x15, 0x00,              //   Logical Minimum (0)
        0x26, 0xFF, 0x00,        //   Logical Maximum (255)
        0x75, 0x08,              //   Report Size (8)
        0x09, 0xF0,              //   Usage (0xF0)
        0x96, low, high,         //   Report Count (reportBytes)
        0x81, 0x02,              //   Input (Data, Variable, Absolute)
        0x09, 0xF1,              //   Usage (0xF1)
        0x96, low, high,         //   Report Count (reportBytes)
        0x91, 0x02,              //   Output (Data, Variable, Absolute)
        0xC0,                    // End Collection
    };
}
// clang-format on

VirtualHidDeviceDescription describedSimDevice(const Bytes& descriptor,
                                               PropertyValue::Dictionary identity) {
    VirtualHidDeviceDescription description;
    if (auto facts = describeHidReportDescriptor(descriptor)) {
        description.properties = std::move(facts->properties);
        for (const auto& field : facts->descriptor.elements) {
            description.elements.push_back({field.element, 0});
        }
    }
    for (auto& [key, value] : identity) description.properties.emplace(key, std::move(value));
    return description;
}

}  // namespace clikora::platform::sim
