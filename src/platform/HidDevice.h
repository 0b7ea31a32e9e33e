#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyValue.h"

namespace clikora::platform {

// The outcome of a HID call.
enum class HidStatus {
    success,
    error,
    notOpen,
    notPermitted,
    exclusiveAccess,
    noDevice,
    timeout,
    unsupported,
};

std::string_view describe(HidStatus status);

// A failed call as the 32-bit return code device logs have always shown for it, so that a log
// reads the same whichever backend answered; 0 for success.
std::uint32_t returnCode(HidStatus status);

enum class HidReportType { input, output, feature };

// One element of a device's report descriptor. `cookie` names it within its device.
struct HidElement {
    std::uint32_t cookie = 0;
    std::uint32_t usagePage = 0;
    std::uint32_t usage = 0;
    std::int64_t logicalMinimum = 0;
    std::int64_t logicalMaximum = 0;
    bool operator==(const HidElement&) const = default;
};

struct HidElementValue {
    HidStatus status = HidStatus::error;
    std::int64_t value = 0;
};

// Where a registry search goes after the device's own entry.
enum class RegistrySearch { towardParents, towardChildren };

// One HID device (one interface of a physical device). A backend keeps one object per device
// for as long as it is attached, so object identity is device identity.
//
// Property, element and registry reads may run on any thread. Report calls and element value
// reads block until the device answers and belong on the device I/O queue. Input reports
// arrive on the main run loop, and only while the device is open and scheduled there.
class HidDevice {
public:
    // Status, report id and the report's bytes (without the id).
    using InputReportCallback =
        std::function<void(HidStatus status, std::uint32_t reportID, const Bytes& report)>;

    virtual ~HidDevice() = default;

    // A device property ("VendorID", "Transport", "MaxOutputReportSize", ...).
    virtual std::optional<PropertyValue> property(std::string_view key) const = 0;

    virtual std::vector<HidElement> elements() const = 0;
    virtual HidElementValue elementValue(const HidElement& element) = 0;

    // Searches the device's registry entry, then its ancestors or descendants, for a key.
    virtual std::optional<PropertyValue> registryProperty(std::string_view key,
                                                          RegistrySearch search) const = 0;
    // The properties of the device's own registry entry; none when they cannot be read.
    virtual std::optional<PropertyValue::Dictionary> registryProperties() const = 0;

    // Opens are counted; each successful open takes one close.
    virtual HidStatus open() = 0;
    virtual void close() = 0;
    // Starts and stops delivering input reports on the main run loop.
    virtual void scheduleWithMainRunLoop() = 0;
    virtual void unscheduleFromMainRunLoop() = 0;
    // Replaces the input-report callback; an empty function removes it.
    virtual void setInputReportCallback(InputReportCallback callback) = 0;

    // Writes an output or feature report; blocks until the device took it or failed.
    virtual HidStatus setReport(HidReportType type, std::uint32_t reportID,
                                const Bytes& report) = 0;
    // Reads a report into `report`, whose size on entry is the most to read; on success it is
    // resized to what the device gave.
    virtual HidStatus getReport(HidReportType type, std::uint32_t reportID, Bytes& report) = 0;

    // A property that is a number, as an integer (a fractional number truncated).
    std::optional<std::int64_t> integerProperty(std::string_view key) const;
    // A property that is text.
    std::optional<std::string> textProperty(std::string_view key) const;
};

using HidDeviceRef = std::shared_ptr<HidDevice>;

// A matching dictionary of a HID manager: property keys and the values they must have.
using HidMatchingDictionary = PropertyValue::Dictionary;

// True when `device` has every property of `matching` with an equal value (numbers compare as
// integers). "DeviceUsagePage" and "DeviceUsage" match any one of the device's usage pairs.
bool hidDeviceMatches(const HidDevice& device, const HidMatchingDictionary& matching);

// A "Transport" text of a Bluetooth device ("Bluetooth", "Bluetooth Low Energy", "BLE"),
// in any case.
bool isBluetoothTransport(std::string_view transport);

}  // namespace clikora::platform
