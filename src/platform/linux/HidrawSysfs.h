#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/HidReportDescriptor.h"
#include "platform/PropertyValue.h"

namespace clikora::platform::linux {

// What sysfs tells about one hidraw node before it is opened.
struct HidrawDescription {
    PropertyValue::Dictionary properties;
    HidReportDescriptor descriptor;
    // The HID device the node belongs to; its power supply, when the kernel reads a battery.
    std::filesystem::path hidDevice;
};

// Reads the node's HID device (its uevent and report descriptor) and the physical device above
// it. None when the node is not a HID device's or its descriptor cannot be read or parsed.
//
// "LocationID" is one 32-bit value for every interface of a physical device, and for every
// device behind one receiver: a hash of the USB device's bus and port path, or of the address of
// a Bluetooth device; so it stays the same across launches while the mouse stays in its port.
// "PhysicalDeviceUniqueID" is left out: Linux has no such identifier, and the serial number
// (for USB the device's, for Bluetooth its address) identifies a mouse instead.
std::optional<HidrawDescription> describeHidrawNode(const std::filesystem::path& syspath);

// The charge of the battery the kernel reads for a HID device, in percent.
std::optional<std::int64_t> readHidBatteryPercent(const std::filesystem::path& hidDevice);

}  // namespace clikora::platform::linux
