#include "drivers/OpenedHidDevice.h"

namespace clikora {

std::unique_ptr<OpenedHidDevice> OpenedHidDevice::open(
    platform::HidDeviceRef device, platform::HidDevice::InputReportCallback callback) {
    if (!device || device->open() != platform::HidStatus::success) return nullptr;
    device->setInputReportCallback(std::move(callback));
    device->scheduleWithMainRunLoop();
    return std::unique_ptr<OpenedHidDevice>(new OpenedHidDevice(std::move(device)));
}

OpenedHidDevice::~OpenedHidDevice() {
    device_->unscheduleFromMainRunLoop();
    device_->setInputReportCallback(nullptr);
    device_->close();
}

}  // namespace clikora
