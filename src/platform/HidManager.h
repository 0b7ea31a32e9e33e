#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/HidDevice.h"

namespace clikora::platform {

// Watches the HID devices that fit its matching dictionaries. The matched and removed
// callbacks run on the main run loop, and only while the manager is scheduled there; once
// scheduled, every device that already fits is reported as matched.
class HidManager {
public:
    using DeviceCallback = std::function<void(const HidDeviceRef& device)>;

    virtual ~HidManager() = default;

    // One dictionary, or none to match every device.
    virtual void setDeviceMatching(std::optional<HidMatchingDictionary> matching) = 0;
    // A device matches when it fits any of the dictionaries; an empty list matches nothing.
    virtual void setDeviceMatchingMultiple(std::vector<HidMatchingDictionary> matching) = 0;
    virtual void setDeviceMatchingCallback(DeviceCallback callback) = 0;
    virtual void setDeviceRemovalCallback(DeviceCallback callback) = 0;
    virtual void scheduleWithMainRunLoop() = 0;
    virtual void unscheduleFromMainRunLoop() = 0;
    virtual HidStatus open() = 0;
    virtual void close() = 0;
    // The attached devices that match now.
    virtual std::vector<HidDeviceRef> copyDevices() const = 0;
};

// Where HID managers come from: the backend chosen at start-up.
class HidService {
public:
    virtual ~HidService() = default;
    virtual std::unique_ptr<HidManager> makeManager() = 0;
};

}  // namespace clikora::platform
