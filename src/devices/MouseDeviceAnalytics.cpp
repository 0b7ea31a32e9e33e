#include <algorithm>
#include <cmath>

#include "devices/MouseDeviceManager.h"
#include "support/Text.h"

namespace clikora {

namespace {

// Absent values are sent as a fallback text or 0, never left out, so that every event of a
// kind has the same keys.
std::string hexOr(const std::optional<std::int64_t>& value, const char* fallback) {
    return value ? MouseDevice::hexText(*value) : std::string(fallback);
}

std::string textOr(const std::optional<std::string>& value, const char* fallback) {
    return value ? *value : std::string(fallback);
}

std::int64_t smallest(const std::vector<std::int64_t>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

std::int64_t largest(const std::vector<std::int64_t>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

const char* writePolicyText(const MouseDeviceDriver* driver) {
    if (!driver) return "none";
    return driver->writePolicy() == MouseDriverWritePolicy::verifiedRoundTrip
               ? "verified_round_trip"
               : "runtime_capabilities";
}

}  // namespace

AnalyticsProperties MouseDeviceManager::telemetryProperties(const MouseDevice& device) {
    return AnalyticsProperties{
        {"hardware_id", device.hardwareID()},
        {"vendor_id", hexOr(device.vendorID, "unknown")},
        {"product_id", hexOr(device.productID, "unknown")},
        {"product_name", device.productName},
        {"manufacturer", textOr(device.manufacturer, "unknown")},
        {"model_name", textOr(device.modelName, "unknown")},
        {"transport", textOr(device.rawTransport, "unknown")},
        {"connection_type", std::string(rawValue(device.connectionType))},
        {"driver_id", textOr(device.driverID, "none")},
        {"driver_active", device.driverActive},
        {"support_level", std::string(rawValue(device.supportLevel))},
        {"verified_user_count", device.verifiedUserCount.value_or(0)},
    };
}

void MouseDeviceManager::send(const std::string& event, AnalyticsProperties properties) {
    if (analytics_) analytics_->capture(event, std::move(properties));
}

void MouseDeviceManager::trackDetectedDevices(const std::vector<MouseDevice>& devices) {
    std::set<std::string> listed;
    for (const auto& device : devices) listed.insert(device.id);
    // A mouse that left starts over when it comes back: detected again, a new capabilities
    // cycle, no remembered sources.
    for (auto id = reportedDeviceIDs_.begin(); id != reportedDeviceIDs_.end();) {
        if (listed.count(*id)) {
            ++id;
            continue;
        }
        capabilityReports_.erase(*id);
        metricSources_.erase(*id);
        id = reportedDeviceIDs_.erase(id);
    }
    for (const auto& device : devices) {
        if (!reportedDeviceIDs_.insert(device.id).second) continue;
        auto properties = telemetryProperties(device);
        properties["is_managed"] = managedDeviceIDs.get().count(device.id) > 0;
        properties["catalog_id"] = textOr(device.catalogID, "none");
        properties["primary_usage_page"] = hexOr(device.primaryUsagePage, "unknown");
        properties["primary_usage"] = hexOr(device.primaryUsage, "unknown");
        properties["max_input_report_size"] = device.maxInputReportSize.value_or(0);
        properties["max_output_report_size"] = device.maxOutputReportSize.value_or(0);
        properties["max_feature_report_size"] = device.maxFeatureReportSize.value_or(0);
        properties["button_count"] = device.buttonCount;
        properties["version_number"] = textOr(device.versionText(), "unknown");
        properties["is_wireless_receiver_target"] =
            asciiLowercased(device.productName).find("receiver") != std::string::npos;
        send("mouse_device_detected", std::move(properties));
    }
}

// Sent once per appearance: as soon as something is known and no round trip is outstanding,
// at the latest with the first result that comes capabilityReportTimeout after the first one.
// There is no timer of its own: a mouse that stops giving results is never reported.
void MouseDeviceManager::trackCapabilities(const MouseDevice& device,
                                           const MouseDeviceDriver* driver) {
    const double now = clock_.now();
    auto& state =
        capabilityReports_.try_emplace(device.id, CapabilityReportState{now, false}).first->second;
    if (state.reported) return;
    const bool known = device.batteryPercent || device.dpi || device.pollingRateHz ||
                       !device.dpiOptions.empty() || !device.lightingZones.empty();
    const double elapsed = now - state.firstAttempt;
    const bool settled = !driver || pendingVerificationSettings(device.id, *driver).empty();
    if (!(known && settled) && elapsed < capabilityReportTimeout) return;
    state.reported = true;

    const bool canChangeDPI = writeAllowed(MouseDriverSetting::dpi, device.id, driver);
    const bool canChangePollingRate =
        writeAllowed(MouseDriverSetting::pollingRate, device.id, driver);
    const bool canChangeLighting = driver && driver->canChangeLighting();
    const auto pollingRates = driver ? driver->pollingRateOptions() : std::vector<std::int64_t>{};
    MouseMetricSources sources;
    if (const auto entry = metricSources_.find(device.id); entry != metricSources_.end()) {
        sources = entry->second;
    }

    auto properties = telemetryProperties(device);
    properties["resolve_seconds"] = static_cast<std::int64_t>(std::llround(elapsed));
    properties["timed_out"] = !known;
    properties["battery_available"] = device.batteryPercent.has_value();
    properties["battery_source"] = textOr(sources.battery, "none");
    properties["dpi_available"] = device.dpi.has_value();
    properties["dpi_source"] = textOr(sources.dpi, "none");
    properties["dpi_option_count"] = static_cast<std::int64_t>(device.dpiOptions.size());
    properties["dpi_option_min"] = smallest(device.dpiOptions);
    properties["dpi_option_max"] = largest(device.dpiOptions);
    properties["polling_rate_available"] = device.pollingRateHz.has_value();
    properties["polling_rate_option_count"] = static_cast<std::int64_t>(pollingRates.size());
    properties["polling_rate_option_max"] = largest(pollingRates);
    properties["lighting_zone_count"] = static_cast<std::int64_t>(device.lightingZones.size());
    properties["model_name_resolved"] = device.modelName.has_value();
    properties["is_connected"] =
        device.isConnected ? std::string(*device.isConnected ? "true" : "false") : "unknown";
    properties["write_policy"] = writePolicyText(driver);
    properties["writes_allowed"] = canChangeDPI || canChangePollingRate || canChangeLighting;
    properties["can_change_dpi"] = canChangeDPI;
    properties["can_change_polling_rate"] = canChangePollingRate;
    properties["can_change_lighting"] = canChangeLighting;
    send("mouse_device_capabilities", std::move(properties));
}

void MouseDeviceManager::trackDeviceEvent(const std::string& event, const std::string& deviceID) {
    if (const auto* device = listedDevice(deviceID)) send(event, telemetryProperties(*device));
}

void MouseDeviceManager::trackSettingChange(const std::string& setting, const std::string& deviceID,
                                            AnalyticsProperties value, bool accepted,
                                            const std::optional<std::string>& reason) {
    const auto* device = listedDevice(deviceID);
    if (!device) return;
    auto properties = telemetryProperties(*device);
    properties["setting"] = setting;
    properties["value"] = std::move(value);
    properties["accepted"] = accepted;
    properties["reason"] = reason.value_or("accepted");
    send("mouse_device_setting_changed", std::move(properties));
}

void MouseDeviceManager::trackWriteVerification(MouseDriverSetting setting,
                                                const std::string& deviceID,
                                                const MouseDeviceDriver& driver, bool succeeded) {
    const auto* device = listedDevice(deviceID);
    if (!device) return;
    auto properties = telemetryProperties(*device);
    properties["setting"] = std::string(rawValue(setting));
    properties["succeeded"] = succeeded;
    // The driver that made the round trip, whatever the listed mouse names.
    properties["driver_id"] = driver.driverID();
    send("mouse_device_write_verified", std::move(properties));
}

}  // namespace clikora
