#include "platform/linux/HidrawHidService.h"

#include "platform/linux/UdevHidrawKernel.h"

namespace clikora::platform::linux {

HidrawHidService::HidrawHidService(RunLoop& mainLoop)
    : HidrawHidService(mainLoop, std::make_shared<UdevHidrawKernel>()) {}

HidrawHidService::HidrawHidService(RunLoop& mainLoop, std::shared_ptr<HidrawKernel> kernel)
    : mainLoop_(mainLoop), kernel_(std::move(kernel)), directory_(mainLoop) {
    // The kernel listens for hot-plug before it lists, so a node that comes meanwhile is
    // announced again rather than missed.
    for (const auto& name : kernel_->enumerate()) add(name);
    hotplug_ = std::thread([this] { follow(); });
}

HidrawHidService::~HidrawHidService() {
    kernel_->stopHotplug();
    hotplug_.join();
    std::lock_guard lock(mutex_);
    for (const auto& entry : devices_) {
        const auto& device = entry.second;
        directory_.remove(device, [&] { device->detach(); });
    }
}

std::unique_ptr<HidManager> HidrawHidService::makeManager() {
    return directory_.makeManager();
}

void HidrawHidService::follow() {
    while (auto event = kernel_->waitForHotplug()) {
        if (event->added) {
            add(event->node);
        } else {
            remove(event->node.syspath);
        }
    }
}

void HidrawHidService::add(const HidrawNodeName& name) {
    {
        std::lock_guard lock(mutex_);
        if (devices_.count(name.syspath) != 0) return;
    }
    // A node whose HID device cannot be read or whose descriptor does not parse is no device
    // this program can talk to.
    auto description = describeHidrawNode(name.syspath);
    if (!description) return;
    auto device = std::make_shared<HidrawDevice>(name, std::move(*description), kernel_, mainLoop_);
    std::lock_guard lock(mutex_);
    if (!devices_.emplace(name.syspath, device).second) return;
    directory_.add(device);
}

void HidrawHidService::remove(const std::string& syspath) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(syspath);
    if (it == devices_.end()) return;
    auto device = it->second;
    devices_.erase(it);
    directory_.remove(device, [&] { device->detach(); });
}

}  // namespace clikora::platform::linux
