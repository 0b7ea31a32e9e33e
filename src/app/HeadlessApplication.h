#pragma once

#include <map>
#include <memory>
#include <string>

#include "devices/MouseDeviceManager.h"
#include "platform/Bundle.h"
#include "platform/WorkItem.h"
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
    ~HeadlessApplication();
    HeadlessApplication(const HeadlessApplication&) = delete;
    HeadlessApplication& operator=(const HeadlessApplication&) = delete;

    // How long the list of mice and their drivers must hold still before its changes are
    // printed: the interfaces of one mouse come one after the other.
    static constexpr double kDeviceSettleSeconds = 1.0;

    // Starts the device manager, which lists the mice present at once, and prints a line for
    // each mouse that joins or leaves its list, or whose driver changes, once the list has
    // settled. Once only.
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
    struct AnnouncedMouse {
        std::string name;    // as printed when it joined
        std::string driver;  // as printed last
    };
    void deviceListChanged(const std::vector<MouseDevice>& devices);
    void printDeviceChanges(const std::vector<MouseDevice>& devices);

    AppStateDependencies dependencies_;
    AppState state_;
    std::unique_ptr<MouseDeviceManager> deviceManager_;
    // The printed mice by identifier.
    std::map<std::string, AnnouncedMouse> listedMice_;
    // The mice and their drivers as last published, printed or not yet.
    std::map<std::string, std::string> unsettledDrivers_;
    platform::WorkItem announcement_;
    Subscription deviceListSubscription_;
};

}  // namespace clikora
