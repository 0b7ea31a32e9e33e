#include <algorithm>

#include "devices/MouseDeviceManager.h"
#include "support/Algorithms.h"

namespace clikora {

namespace {

constexpr std::string_view kGone = "The mouse is no longer connected.";
constexpr std::string_view kNotConfirmed = "This mouse did not confirm the change.";
constexpr std::string_view kUnsupportedDPI = "Select a DPI stage supported by this mouse.";
constexpr std::string_view kUnsupportedPollingRate =
    "Select a polling rate supported by this mouse.";
constexpr std::string_view kUnsupportedLighting =
    "Lighting changes are not supported by this mouse.";
constexpr std::string_view kDPIRejected = "This mouse did not accept the DPI change.";
constexpr std::string_view kPollingRateRejected =
    "This mouse did not accept the polling-rate change.";
constexpr std::string_view kLightingRejected = "This mouse did not accept the lighting change.";

// Gives the live values a moment to show the new rate.
constexpr double kRefreshAfterPollingRate = 0.15;

// The analytics reasons of a refused or rejected write.
constexpr const char* kWritesNotAllowed = "writes_not_allowed";
constexpr const char* kUnsupportedValue = "unsupported_value";
constexpr const char* kDeviceRejected = "device_rejected";

// A refusal of a listed mouse: its text for the window and its reason for analytics.
void refuse(MouseDeviceManager& manager, std::string_view text, const std::string& setting,
            const std::string& deviceID, AnalyticsProperties value, const char* reason) {
    manager.updateError.set(std::string(text));
    manager.trackSettingChange(setting, deviceID, std::move(value), false, reason);
}

// The driver's answer; a rejection publishes `rejectedText`.
void reportAnswer(MouseDeviceManager& manager, const std::string& setting,
                  const std::string& deviceID, AnalyticsProperties value, bool accepted,
                  std::string_view rejectedText) {
    manager.trackSettingChange(
        setting, deviceID, std::move(value), accepted,
        accepted ? std::nullopt : std::optional<std::string>(kDeviceRejected));
    if (!accepted) manager.updateError.set(std::string(rejectedText));
}

}  // namespace

const MouseDevice* MouseDeviceManager::listedDevice(const std::string& deviceID) const {
    for (const auto& device : connectedDevices.get()) {
        if (device.id == deviceID) return &device;
    }
    return nullptr;
}

std::shared_ptr<MouseDeviceDriver> MouseDeviceManager::driverFor(
    const std::string& deviceID) const {
    const auto entry = driversByDeviceID_.find(deviceID);
    return entry == driversByDeviceID_.end() ? nullptr : entry->second;
}

bool MouseDeviceManager::sameSession(const std::string& deviceID,
                                     const MouseDeviceDriver& writer) const {
    const auto now = driverFor(deviceID);
    return now && now->sessionKey() == writer.sessionKey();
}

template <class Change>
void MouseDeviceManager::updateListedDevice(const std::string& deviceID, Change change) {
    auto devices = connectedDevices.get();
    for (auto& device : devices) {
        if (device.id != deviceID) continue;
        device = change(device);
        connectedDevices.set(std::move(devices));
        return;
    }
}

std::vector<std::int64_t> MouseDeviceManager::pollingRateOptions(const MouseDevice& device) const {
    const auto driver = driverFor(device.id);
    auto options = driver ? driver->pollingRateOptions() : std::vector<std::int64_t>{};
    if (device.pollingRateHz) options.push_back(*device.pollingRateHz);
    std::sort(options.begin(), options.end());
    options.erase(std::unique(options.begin(), options.end()), options.end());
    return options;
}

bool MouseDeviceManager::setDPI(std::int64_t dpi, const std::string& deviceID) {
    const auto* device = listedDevice(deviceID);
    if (!device || device->isConnected == false) {
        updateError.set(std::string(kGone));
        return false;
    }
    auto driver = driverFor(deviceID);
    if (!driver || !writeAllowed(MouseDriverSetting::dpi, deviceID, driver.get())) {
        refuse(*this, kNotConfirmed, "dpi", deviceID, dpi, kWritesNotAllowed);
        return false;
    }
    if (!contains(device->dpiOptions, dpi)) {
        refuse(*this, kUnsupportedDPI, "dpi", deviceID, dpi, kUnsupportedValue);
        return false;
    }
    updateError.set(std::nullopt);
    metricsQueue_.async([weak = std::weak_ptr<Lifetime>(lifetime_), &mainLoop = mainLoop_,
                         driver = std::move(driver), dpi, options = device->dpiOptions, deviceID] {
        const bool accepted = driver->setDPI(dpi, options);
        mainLoop.post([weak, driver, dpi, deviceID, accepted] {
            auto lifetime = weak.lock();
            if (!lifetime) return;
            auto& manager = *lifetime->manager;
            if (!manager.sameSession(deviceID, *driver)) return;
            reportAnswer(manager, "dpi", deviceID, dpi, accepted, kDPIRejected);
            if (!accepted) return;
            manager.updateListedDevice(deviceID, [&](const MouseDevice& listed) {
                manager.cachedMetrics_.insert_or_assign(
                    deviceID, CachedMouseMetrics{listed.batteryPercent, dpi, listed.dpiOptions,
                                                 listed.modelName, listed.lightingZones});
                auto updated = listed;
                updated.dpi = dpi;
                return updated;
            });
        });
    });
    return true;
}

void MouseDeviceManager::setPollingRate(std::int64_t hz, const std::string& deviceID) {
    const auto* device = listedDevice(deviceID);
    if (!device || device->isConnected == false) {
        updateError.set(std::string(kGone));
        return;
    }
    auto driver = driverFor(deviceID);
    if (!driver || !writeAllowed(MouseDriverSetting::pollingRate, deviceID, driver.get())) {
        refuse(*this, kNotConfirmed, "polling_rate", deviceID, hz, kWritesNotAllowed);
        return;
    }
    if (hz <= 0 || !contains(driver->pollingRateOptions(), hz)) {
        refuse(*this, kUnsupportedPollingRate, "polling_rate", deviceID, hz, kUnsupportedValue);
        return;
    }
    updateError.set(std::nullopt);
    metricsQueue_.async([weak = std::weak_ptr<Lifetime>(lifetime_), &mainLoop = mainLoop_,
                         driver = std::move(driver), hz, deviceID] {
        const bool accepted = driver->setPollingRate(hz);
        mainLoop.post([weak, driver, hz, deviceID, accepted, &mainLoop] {
            auto lifetime = weak.lock();
            if (!lifetime) return;
            auto& manager = *lifetime->manager;
            if (!manager.sameSession(deviceID, *driver)) return;
            reportAnswer(manager, "polling_rate", deviceID, hz, accepted, kPollingRateRejected);
            if (!accepted) return;
            manager.updateListedDevice(deviceID, [&](const MouseDevice& listed) {
                auto updated = listed;
                updated.pollingRateHz = hz;
                return updated;
            });
            mainLoop.postAfter(kRefreshAfterPollingRate, [weak] {
                if (auto lifetime = weak.lock()) lifetime->manager->refreshLiveMetrics();
            });
        });
    });
}

bool MouseDeviceManager::setLighting(const MouseLightingZone& zone, const std::string& deviceID) {
    const auto* device = listedDevice(deviceID);
    if (!device || device->isConnected == false) {
        updateError.set(std::string(kGone));
        return false;
    }
    const auto existing =
        std::find_if(device->lightingZones.begin(), device->lightingZones.end(),
                     [&](const MouseLightingZone& listed) { return listed.id == zone.id; });
    auto driver = driverFor(deviceID);
    if (existing == device->lightingZones.end() ||
        std::find(existing->supportedEffects.begin(), existing->supportedEffects.end(),
                  zone.effect) == existing->supportedEffects.end() ||
        !driver || !driver->canChangeLighting()) {
        refuse(*this, kUnsupportedLighting, "lighting", deviceID,
               std::string(rawValue(zone.effect)), kUnsupportedValue);
        return false;
    }
    updateError.set(std::nullopt);
    metricsQueue_.async([weak = std::weak_ptr<Lifetime>(lifetime_), &mainLoop = mainLoop_,
                         driver = std::move(driver), zone, deviceID] {
        const bool accepted = driver->setLighting(zone);
        // Lighting has no session to outlive: the answer counts while the mouse is listed.
        mainLoop.post([weak, zone, deviceID, accepted] {
            auto lifetime = weak.lock();
            if (!lifetime) return;
            auto& manager = *lifetime->manager;
            reportAnswer(manager, "lighting", deviceID, std::string(rawValue(zone.effect)),
                         accepted, kLightingRejected);
            if (!accepted) return;
            manager.updateListedDevice(deviceID, [&](const MouseDevice& listed) {
                auto updated = listed;
                for (auto& listedZone : updated.lightingZones) {
                    if (listedZone.id != zone.id) continue;
                    listedZone = zone;
                    break;
                }
                manager.cachedMetrics_.insert_or_assign(
                    deviceID,
                    CachedMouseMetrics{listed.batteryPercent, listed.dpi, listed.dpiOptions,
                                       listed.modelName, updated.lightingZones});
                return updated;
            });
        });
    });
    return true;
}

}  // namespace clikora
