#pragma once

#include <memory>

#include "platform/HidDevice.h"

namespace clikora {

// A HID device that a driver opened and scheduled on the main run loop to hear its replies;
// dropping it gives both back.
class OpenedHidDevice {
public:
    // None when the device does not open; otherwise the callback hears its input reports.
    static std::unique_ptr<OpenedHidDevice> open(platform::HidDeviceRef device,
                                                 platform::HidDevice::InputReportCallback callback);
    ~OpenedHidDevice();
    OpenedHidDevice(const OpenedHidDevice&) = delete;
    OpenedHidDevice& operator=(const OpenedHidDevice&) = delete;

    platform::HidDevice& device() const { return *device_; }

private:
    explicit OpenedHidDevice(platform::HidDeviceRef device) : device_(std::move(device)) {}
    platform::HidDeviceRef device_;
};

}  // namespace clikora
