#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/DeviceSupportLevel.h"
#include "drivers/MouseDriverTypes.h"

namespace clikora {

// One detected mouse as the device manager publishes it. An immutable value: a change makes a
// new value that replaces the old one in the published list.
struct MouseDevice {
    std::string id;
    std::string productName;
    std::optional<std::string> modelName;
    std::optional<std::string> manufacturer;
    DeviceSupportLevel supportLevel = DeviceSupportLevel::basic;
    std::optional<std::string> catalogID;
    std::optional<std::string> driverID;
    bool driverActive = false;
    MouseConnectionType connectionType = MouseConnectionType::unknown;
    std::optional<bool> isConnected;
    std::optional<std::string> rawTransport;
    std::optional<std::int64_t> batteryPercent;
    std::optional<std::int64_t> dpi;
    std::optional<std::int64_t> pollingRateHz;
    std::int64_t buttonCount = 0;
    std::optional<std::int64_t> vendorID;
    std::optional<std::int64_t> productID;
    std::optional<std::int64_t> versionNumber;
    std::optional<std::string> serialNumber;
    std::optional<std::int64_t> locationID;
    std::optional<std::int64_t> primaryUsagePage;
    std::optional<std::int64_t> primaryUsage;
    std::optional<std::int64_t> maxInputReportSize;
    std::optional<std::int64_t> maxOutputReportSize;
    std::optional<std::int64_t> maxFeatureReportSize;
    std::vector<std::int64_t> dpiOptions;
    bool canChangeDPI = false;
    bool canChangePollingRate = false;
    std::vector<MouseLightingZone> lightingZones;
    std::optional<std::int64_t> verifiedUserCount;

    // Vendor and product as "%04X" halves joined by ":", "----" for an absent half.
    static std::string hardwareID(std::optional<std::int64_t> vendorID,
                                  std::optional<std::int64_t> productID);

    std::string hardwareID() const { return hardwareID(vendorID, productID); }
    // A HID number in upper-case hexadecimal of at least four digits ("%04X").
    static std::string hexText(std::int64_t value);
    std::string supportText() const;
    std::optional<std::string> versionText() const;
    std::optional<std::string> locationText() const;

    // A copy with fresh metrics. An absent `canChangeDPI` or `connectionType` keeps the old
    // value; every other absent argument clears its field.
    MouseDevice updatingMetrics(std::optional<std::int64_t> batteryPercent,
                                std::optional<std::int64_t> dpi,
                                std::optional<std::int64_t> pollingRateHz,
                                std::optional<std::string> modelName,
                                std::vector<std::int64_t> dpiOptions, bool canChangePollingRate,
                                std::vector<MouseLightingZone> lightingZones,
                                std::optional<bool> isConnected, std::optional<bool> canChangeDPI,
                                std::optional<MouseConnectionType> connectionType) const;

    bool operator==(const MouseDevice&) const = default;
};

// The order of the published list: connection title, then product name ignoring case, then id.
bool displayOrderBefore(const MouseDevice& a, const MouseDevice& b);

}  // namespace clikora
