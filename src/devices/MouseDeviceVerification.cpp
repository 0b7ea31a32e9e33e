#include "devices/MouseDeviceManager.h"

namespace clikora {

std::vector<MouseDriverSetting> MouseDeviceManager::pendingVerificationSettings(
    const std::string& deviceID, const MouseDeviceDriver& driver) const {
    std::vector<MouseDriverSetting> pending;
    if (driver.writePolicy() != MouseDriverWritePolicy::verifiedRoundTrip) return pending;
    const auto results = verifiedWrites_.find(deviceID);
    for (const auto setting : allCases<MouseDriverSetting>()) {
        if (results != verifiedWrites_.end() && results->second.contains(setting)) continue;
        const bool supported = setting == MouseDriverSetting::dpi ? driver.canChangeDPI()
                                                                  : driver.canChangePollingRate();
        if (supported) pending.push_back(setting);
    }
    return pending;
}

}  // namespace clikora
