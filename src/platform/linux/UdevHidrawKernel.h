#pragma once

#include <memory>

#include "platform/linux/HidrawKernel.h"

struct udev;
struct udev_monitor;

namespace clikora::platform::linux {

// The real kernel: libudev for the node list and hot-plug, the hidraw ioctls, read, write and
// poll for the nodes.
class UdevHidrawKernel final : public HidrawKernel {
public:
    UdevHidrawKernel();
    ~UdevHidrawKernel() override;
    UdevHidrawKernel(const UdevHidrawKernel&) = delete;
    UdevHidrawKernel& operator=(const UdevHidrawKernel&) = delete;

    std::vector<HidrawNodeName> enumerate() override;
    std::optional<HidrawHotplug> waitForHotplug() override;
    void stopHotplug() override;
    std::unique_ptr<HidrawNode> open(const std::string& devnode, int& error) override;

private:
    // Only the hot-plug thread touches the monitor and its context after construction.
    udev* monitorContext_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int wakeFd_ = -1;
};

}  // namespace clikora::platform::linux
