#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HidDeviceDirectory.h"
#include "platform/HidManager.h"
#include "platform/linux/HidrawDevice.h"
#include "platform/linux/HidrawKernel.h"

namespace clikora::platform::linux {

// The HID services on Linux: every hidraw node whose HID device sysfs describes, found at start
// and then followed by udev's hot-plug events on a thread of the service's own.
class HidrawHidService final : public HidService {
public:
    // `mainLoop` must outlive the service, its managers and its devices.
    explicit HidrawHidService(RunLoop& mainLoop);
    HidrawHidService(RunLoop& mainLoop, std::shared_ptr<HidrawKernel> kernel);
    ~HidrawHidService() override;
    HidrawHidService(const HidrawHidService&) = delete;
    HidrawHidService& operator=(const HidrawHidService&) = delete;

    std::unique_ptr<HidManager> makeManager() override;

private:
    void follow();
    void add(const HidrawNodeName& name);
    void remove(const std::string& syspath);

    RunLoop& mainLoop_;
    std::shared_ptr<HidrawKernel> kernel_;
    HidDeviceDirectory directory_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<HidrawDevice>> devices_;
    std::thread hotplug_;
};

}  // namespace clikora::platform::linux
