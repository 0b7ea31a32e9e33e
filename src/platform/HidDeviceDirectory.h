#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/HidManager.h"
#include "platform/RunLoop.h"

namespace clikora::platform {

// The attached devices of one HID backend and the managers that watch them: a backend adds and
// removes devices from any thread, and each manager reports those that fit its matching on the
// main run loop.
class HidDeviceDirectory {
public:
    // `mainLoop` must outlive the directory and its managers.
    explicit HidDeviceDirectory(RunLoop& mainLoop);
    ~HidDeviceDirectory();
    HidDeviceDirectory(const HidDeviceDirectory&) = delete;
    HidDeviceDirectory& operator=(const HidDeviceDirectory&) = delete;

    std::unique_ptr<HidManager> makeManager();

    void add(HidDeviceRef device);
    // Removes a device that is attached: `whileRemoving` runs first, under the directory's lock,
    // so that no manager hands the device out after it stopped answering. False when the device
    // was not attached.
    bool remove(const HidDeviceRef& device, const std::function<void()>& whileRemoving = {});
    std::vector<HidDeviceRef> devices() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace clikora::platform
