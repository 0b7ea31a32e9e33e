#pragma once

#include <map>
#include <memory>
#include <string>

#include "devices/MouseDeviceManager.h"
#include "platform/Bundle.h"
#include "state/AppState.h"

namespace clikora {

// The end of either program: interception ends and the settings are written out. The exit status:
// 0, or 1 when the settings could not be saved, which is printed.
int finishProgram(InputInterception& interceptor, platform::UserDefaults& defaults,
                  platform::Console& console);

// What device management runs on. `hid` is null where the platform has no HID backend yet.
struct DeviceManagementDependencies {
    platform::HidService* hid;
    platform::Clock& clock;
    const platform::Bundle& bundle;
};

// The program without a window: the settings store, started as the window starts it when it
// is shown, the device manager, and the settings written out at the end.
class HeadlessApplication {
public:
    // Creates the store, then reads the permission again and applies the active profile's
    // settings to interception, as the window does when it comes on screen.
    explicit HeadlessApplication(const AppStateDependencies& dependencies);

    // Starts the device manager, which lists the mice present at once, and prints a line for
    // each mouse that joins or leaves its list. Once only.
    void startDeviceManagement(const DeviceManagementDependencies& devices);

    AppState& state() { return state_; }
    // None when the program runs without device management.
    MouseDeviceManager* deviceManager() { return deviceManager_.get(); }

    // Without a window there is no permission banner: when the permission is missing, ask for it
    // once, which on this platform checks again and prints what is missing and how to grant it.
    void askForMissingPermission();

    // Ends interception and waits until the settings are written. The exit status: 0, or 1 when
    // the settings could not be saved, which is printed.
    int finish();

private:
    void printDeviceChanges(const std::vector<MouseDevice>& devices);

    AppStateDependencies dependencies_;
    AppState state_;
    std::unique_ptr<MouseDeviceManager> deviceManager_;
    // The listed mice by identifier, with the name printed when each joined.
    std::map<std::string, std::string> listedMice_;
    Subscription deviceListSubscription_;
};

}  // namespace clikora
