#include "drivers/MouseDeviceDriver.h"

namespace clikora {

std::string MouseDeviceDriver::sessionKey() const {
    return driverID() + "|" + std::to_string(locationID());
}

std::int64_t MouseDeviceDriver::bindingScore(const MouseDeviceTarget& target) const {
    return target.device && represents(*target.device) ? 100 : 0;
}

std::shared_ptr<MouseDeviceDriver> MouseDeviceDriver::makeSession(const MouseDeviceTarget& target) {
    if (bindingScore(target) > 0) return weak_from_this().lock();
    return nullptr;
}

}  // namespace clikora
