#include "app/HeadlessApplication.h"

namespace clikora {

HeadlessApplication::HeadlessApplication(const AppStateDependencies& dependencies)
    : dependencies_(dependencies), state_(dependencies) {
    // Start-up alone resumes interception only when it ran at the last exit; the window's check
    // is what starts it on a first run or after a run without the permission.
    state_.checkAccessibility(false);
}

void HeadlessApplication::askForMissingPermission() {
    if (!state_.accessibilityGranted.get()) state_.checkAccessibility(true);
}

void HeadlessApplication::startDeviceManagement(const DeviceManagementDependencies& devices) {
    if (deviceManager_) return;
    if (!devices.hid) {
        dependencies_.console.print("Device management is not available on this platform yet.");
    }
    deviceManager_ = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
        devices.hid, dependencies_.mainLoop, devices.clock, dependencies_.defaults,
        DeviceCatalog::bundled(devices.bundle)});
    deviceListSubscription_ = deviceManager_->connectedDevices.subscribe(
        [this](const std::vector<MouseDevice>& list) { printDeviceChanges(list); });
}

void HeadlessApplication::printDeviceChanges(const std::vector<MouseDevice>& devices) {
    std::map<std::string, std::string> now;
    for (const auto& device : devices) {
        auto name = deviceManager_->displayName(device);
        if (listedMice_.count(device.id) == 0) {
            dependencies_.console.print("Mouse detected: " + name + " (" + device.hardwareID() +
                                        ", " + std::string(title(device.connectionType)) + ", " +
                                        (device.driverActive && device.driverID
                                             ? "driver " + *device.driverID
                                             : std::string("no driver")) +
                                        ")");
        }
        now.emplace(device.id, std::move(name));
    }
    for (const auto& [id, name] : listedMice_) {
        if (now.count(id) == 0) dependencies_.console.print("Mouse removed: " + name);
    }
    listedMice_ = std::move(now);
}

int finishProgram(InputInterception& interceptor, platform::UserDefaults& defaults,
                  platform::Console& console) {
    interceptor.stop();
    if (!defaults.synchronize()) {
        console.print("The settings could not be saved; changes of this run are lost.");
        return 1;
    }
    return 0;
}

int HeadlessApplication::finish() {
    return finishProgram(dependencies_.interceptor, dependencies_.defaults, dependencies_.console);
}

}  // namespace clikora
