#include "app/HeadlessApplication.h"

#include "support/DisplayText.h"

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

HeadlessApplication::~HeadlessApplication() {
    announcement_.cancel();
}

void HeadlessApplication::startDeviceManagement(const DeviceManagementDependencies& devices) {
    if (deviceManager_) return;
    if (!devices.hid) {
        dependencies_.console.print("Device management is not available on this platform yet.");
    }
    deviceManager_ = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
        devices.hid, dependencies_.mainLoop, devices.clock, dependencies_.defaults,
        DeviceCatalog::bundled(devices.bundle), &dependencies_.analytics});
    deviceListSubscription_ = deviceManager_->connectedDevices.subscribe(
        [this](const std::vector<MouseDevice>& list) { deviceListChanged(list); });
}

namespace {

std::string driverText(const MouseDevice& device) {
    return device.driverActive && device.driverID ? "driver " + *device.driverID
                                                  : std::string("no driver");
}

}  // namespace

// A mouse's interfaces arrive one by one, each with its own pass, and its driver may come with
// any of them: the lines wait until the list of mice and drivers has held still for a moment.
void HeadlessApplication::deviceListChanged(const std::vector<MouseDevice>& devices) {
    std::map<std::string, std::string> drivers;
    for (const auto& device : devices) drivers.emplace(device.id, driverText(device));
    if (drivers == unsettledDrivers_) return;
    unsettledDrivers_ = std::move(drivers);
    announcement_.cancel();
    announcement_ = dependencies_.mainLoop.postAfter(kDeviceSettleSeconds, [this] {
        printDeviceChanges(deviceManager_->connectedDevices.get());
    });
}

void HeadlessApplication::printDeviceChanges(const std::vector<MouseDevice>& devices) {
    std::map<std::string, AnnouncedMouse> now;
    for (const auto& device : devices) {
        AnnouncedMouse mouse{displayText(deviceManager_->displayName(device)), driverText(device)};
        const auto before = listedMice_.find(device.id);
        if (before == listedMice_.end()) {
            dependencies_.console.print(
                "Mouse detected: " + mouse.name + " (" + device.hardwareID() + ", " +
                std::string(title(device.connectionType)) + ", " + mouse.driver + ")");
        } else if (before->second.driver != mouse.driver) {
            // A driver that came (or went) with an interface later than the others.
            dependencies_.console.print("Mouse driver changed: " + mouse.name + " (" +
                                        mouse.driver + ")");
        }
        now.emplace(device.id, std::move(mouse));
    }
    for (const auto& [id, mouse] : listedMice_) {
        if (now.count(id) == 0) dependencies_.console.print("Mouse removed: " + mouse.name);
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
