#include "platform/sim/SimHidBus.h"

namespace clikora::platform::sim {

SimHidBus::SimHidBus(RunLoop& mainLoop, Clock& clock)
    : mainLoop_(mainLoop), clock_(clock), directory_(mainLoop) {}

SimHidBus::~SimHidBus() {
    for (const auto& device : devices()) device->detach();
}

std::unique_ptr<HidManager> SimHidBus::makeManager() {
    return directory_.makeManager();
}

std::shared_ptr<VirtualHidDevice> SimHidBus::plug(VirtualHidDeviceDescription description) {
    auto device = std::make_shared<VirtualHidDevice>(std::move(description), mainLoop_, clock_);
    directory_.add(device);
    return device;
}

void SimHidBus::unplug(const std::shared_ptr<VirtualHidDevice>& device) {
    directory_.remove(device, [&] { device->detach(); });
}

std::vector<std::shared_ptr<VirtualHidDevice>> SimHidBus::devices() const {
    std::vector<std::shared_ptr<VirtualHidDevice>> list;
    for (const auto& device : directory_.devices()) {
        list.push_back(std::static_pointer_cast<VirtualHidDevice>(device));
    }
    return list;
}

}  // namespace clikora::platform::sim
