#include <algorithm>

#include "devices/MouseDeviceManager.h"

namespace clikora {

namespace {

// One inconclusive round trip delays the mouse's next batch, so a mouse that keeps failing does
// not occupy the device I/O queue every second.
constexpr double kVerificationRetryDelay = 10.0;
constexpr MouseDriverSetting kVerifiedSettings[] = {MouseDriverSetting::dpi,
                                                    MouseDriverSetting::pollingRate};

}  // namespace

std::vector<MouseDriverSetting> MouseDeviceManager::pendingVerificationSettings(
    const std::string& deviceID, const MouseDeviceDriver& driver) const {
    std::vector<MouseDriverSetting> pending;
    if (driver.writePolicy() != MouseDriverWritePolicy::verifiedRoundTrip) return pending;
    const auto results = verifiedWrites_.find(deviceID);
    const auto attempts = verificationAttempts_.find(deviceID);
    for (const auto setting : kVerifiedSettings) {
        if (results != verifiedWrites_.end() && results->second.contains(setting)) continue;
        if (attempts != verificationAttempts_.end()) {
            const auto count = attempts->second.find(setting);
            if (count != attempts->second.end() && count->second >= maximumVerificationAttempts) {
                continue;
            }
        }
        const bool supported = setting == MouseDriverSetting::dpi ? driver.canChangeDPI()
                                                                  : driver.canChangePollingRate();
        if (supported) pending.push_back(setting);
    }
    return pending;
}

void MouseDeviceManager::scheduleWriteVerification(
    const std::string& deviceID, const std::shared_ptr<MouseDeviceDriver>& driver) {
    if (!driver) return;
    auto pending = pendingVerificationSettings(deviceID, *driver);
    if (pending.empty() || verificationsInProgress_.contains(deviceID)) return;
    if (const auto retry = verificationRetryAfter_.find(deviceID);
        retry != verificationRetryAfter_.end() && clock_.now() < retry->second) {
        return;
    }
    verificationsInProgress_.insert(deviceID);
    metricsQueue_.async([weak = std::weak_ptr<Lifetime>(lifetime_), &mainLoop = mainLoop_, driver,
                         deviceID, pending = std::move(pending)] {
        std::vector<std::pair<MouseDriverSetting, MouseDriverVerificationResult>> outcomes;
        outcomes.reserve(pending.size());
        for (const auto setting : pending) {
            outcomes.emplace_back(setting, driver->verifyRoundTrip(setting));
        }
        mainLoop.post([weak, driver, deviceID, outcomes = std::move(outcomes)] {
            if (auto lifetime = weak.lock()) {
                lifetime->manager->completeWriteVerification(deviceID, driver.get(), outcomes);
            }
        });
    });
}

void MouseDeviceManager::completeWriteVerification(
    const std::string& deviceID, const MouseDeviceDriver* driver,
    const std::vector<std::pair<MouseDriverSetting, MouseDriverVerificationResult>>& outcomes) {
    verificationsInProgress_.erase(deviceID);
    // A round trip only speaks for the driver object that made it, whatever its session key.
    const auto attached = driversByDeviceID_.find(deviceID);
    if (attached == driversByDeviceID_.end() || attached->second.get() != driver) return;

    bool inconclusive = false;
    for (const auto& [setting, outcome] : outcomes) {
        if (outcome == MouseDriverVerificationResult::unavailable) {
            ++verificationAttempts_[deviceID][setting];
            inconclusive = true;
        } else {
            verifiedWrites_[deviceID][setting] =
                outcome == MouseDriverVerificationResult::confirmed;
        }
    }
    if (inconclusive) {
        verificationRetryAfter_[deviceID] = clock_.now() + kVerificationRetryDelay;
    } else {
        verificationRetryAfter_.erase(deviceID);
    }
    auto devices = connectedDevices.get();
    const auto device = std::find_if(devices.begin(), devices.end(),
                                     [&](const MouseDevice& d) { return d.id == deviceID; });
    if (device == devices.end()) return;
    *device = device->updatingMetrics(
        device->batteryPercent, device->dpi, device->pollingRateHz, device->modelName,
        device->dpiOptions, writeAllowed(MouseDriverSetting::pollingRate, deviceID, driver),
        device->lightingZones, device->isConnected,
        writeAllowed(MouseDriverSetting::dpi, deviceID, driver), std::nullopt);
    if (devices != connectedDevices.get()) connectedDevices.set(std::move(devices));
}

}  // namespace clikora
