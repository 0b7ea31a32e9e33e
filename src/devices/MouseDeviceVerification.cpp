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
    const auto entry = writeVerifications_.find(deviceID);
    const auto state =
        entry == writeVerifications_.end() ? WriteVerificationState{} : entry->second;
    for (const auto setting : kVerifiedSettings) {
        if (state.results.contains(setting)) continue;
        const auto attempts = state.attempts.find(setting);
        if (attempts != state.attempts.end() && attempts->second >= maximumVerificationAttempts) {
            continue;
        }
        if (driverSupports(setting, driver)) pending.push_back(setting);
    }
    return pending;
}

void MouseDeviceManager::scheduleWriteVerification(
    const std::string& deviceID, const std::shared_ptr<MouseDeviceDriver>& driver) {
    if (!driver) return;
    auto pending = pendingVerificationSettings(deviceID, *driver);
    if (pending.empty()) return;
    const auto entry = writeVerifications_.find(deviceID);
    if (entry != writeVerifications_.end()) {
        const auto& state = entry->second;
        if (state.inProgress || (state.retryAfter && clock_.now() < *state.retryAfter)) return;
    }
    writeVerifications_[deviceID].inProgress = true;
    // Round trips wait for the mouse's answers, which arrive on the main run loop.
    metricsQueue_.async([weak = std::weak_ptr<Lifetime>(lifetime_), &mainLoop = mainLoop_, driver,
                         deviceID, pending = std::move(pending)] {
        // Nobody is left to use the outcome: write nothing to the mouse.
        if (weak.expired()) return;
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
    auto& state = writeVerifications_[deviceID];
    state.inProgress = false;
    // A round trip only speaks for the driver object that made it, whatever its session key.
    const auto attached = driversByDeviceID_.find(deviceID);
    if (attached == driversByDeviceID_.end() || attached->second.get() != driver) return;

    bool inconclusive = false;
    for (const auto& [setting, outcome] : outcomes) {
        if (outcome == MouseDriverVerificationResult::unavailable) {
            ++state.attempts[setting];
            inconclusive = true;
        } else {
            const bool confirmed = outcome == MouseDriverVerificationResult::confirmed;
            state.results[setting] = confirmed;
            trackWriteVerification(setting, deviceID, *driver, confirmed);
        }
    }
    if (inconclusive) {
        state.retryAfter = clock_.now() + kVerificationRetryDelay;
    } else {
        state.retryAfter.reset();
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

// A batch lost with its mouse must not keep the mouse's later batches from starting.
void MouseDeviceManager::releaseVerificationsOfLostMice() {
    for (auto& [id, state] : writeVerifications_) {
        if (state.inProgress && !listedDevice(id)) state.inProgress = false;
    }
}

}  // namespace clikora
