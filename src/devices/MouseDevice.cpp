#include "devices/MouseDevice.h"

#include <cstdio>

#include "support/Text.h"

namespace clikora {

namespace {

std::string hex(const char* format, std::int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(value));
    return buffer;
}

std::string half(std::optional<std::int64_t> value) {
    return value ? MouseDevice::hexText(*value) : "----";
}

}  // namespace

std::string MouseDevice::hexText(std::int64_t value) {
    return hex("%04llX", value);
}

std::string MouseDevice::hardwareID(std::optional<std::int64_t> vendorID,
                                    std::optional<std::int64_t> productID) {
    return half(vendorID) + ":" + half(productID);
}

std::string MouseDevice::supportText() const {
    if (supportLevel == DeviceSupportLevel::verified && verifiedUserCount) {
        return "Verified by " + std::to_string(*verifiedUserCount) + " user" +
               (*verifiedUserCount == 1 ? "" : "s");
    }
    return std::string(title(supportLevel));
}

std::optional<std::string> MouseDevice::versionText() const {
    if (!versionNumber) return std::nullopt;
    return hex("0x%04llX", *versionNumber);
}

std::optional<std::string> MouseDevice::locationText() const {
    if (!locationID) return std::nullopt;
    return hex("0x%08llX", *locationID);
}

MouseDevice MouseDevice::updatingMetrics(
    std::optional<std::int64_t> newBatteryPercent, std::optional<std::int64_t> newDPI,
    std::optional<std::int64_t> newPollingRateHz, std::optional<std::string> newModelName,
    std::vector<std::int64_t> newDPIOptions, bool newCanChangePollingRate,
    std::vector<MouseLightingZone> newLightingZones, std::optional<bool> newIsConnected,
    std::optional<bool> newCanChangeDPI,
    std::optional<MouseConnectionType> newConnectionType) const {
    MouseDevice copy = *this;
    copy.batteryPercent = newBatteryPercent;
    copy.dpi = newDPI;
    copy.pollingRateHz = newPollingRateHz;
    copy.modelName = std::move(newModelName);
    copy.dpiOptions = std::move(newDPIOptions);
    copy.canChangePollingRate = newCanChangePollingRate;
    copy.lightingZones = std::move(newLightingZones);
    copy.isConnected = newIsConnected;
    if (newCanChangeDPI) copy.canChangeDPI = *newCanChangeDPI;
    if (newConnectionType) copy.connectionType = *newConnectionType;
    return copy;
}

bool displayOrderBefore(const MouseDevice& a, const MouseDevice& b) {
    const auto titleA = title(a.connectionType), titleB = title(b.connectionType);
    if (titleA != titleB) return titleA < titleB;
    const auto nameA = asciiLowercased(a.productName), nameB = asciiLowercased(b.productName);
    if (nameA != nameB) return nameA < nameB;
    return a.id < b.id;
}

}  // namespace clikora
