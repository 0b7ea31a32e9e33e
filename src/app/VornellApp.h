#pragma once

#include <functional>
#include <memory>

#include "app/HeadlessApplication.h"
#include "state/AppState.h"

namespace clikora::platform {
class Bundle;
class Updater;
}  // namespace clikora::platform

namespace clikora {

class AppDelegate;
class MainWindowStore;
class MouseDeviceManager;
class UpdateManager;
class WindowApplication;

// What the windowed program is made of; the start-up chooses each.
struct VornellAppDependencies {
    AppStateDependencies appState;
    DeviceManagementDependencies devices;
    platform::Updater& updater;
    WindowApplication& application;
    // The analytics client's start (synchronous) and its hand-off at the end.
    std::function<void()> setUpAnalytics;
    std::function<void()> flushAnalytics;
};

// The tray's controller, made once from the settings store and the device store when the
// program first sets up what it owns.
using MenuBarManagerMaker = std::function<std::shared_ptr<void>(AppState&, MouseDeviceManager&)>;

// The windowed program's entry: makes and owns the long-lived stores in their fixed order.
// Main thread only.
class VornellApp {
public:
    // The start-up: the delegate, analytics, the settings store, the update controller, the device
    // store, the main-window store with its visibility handler; the tray's maker is kept.
    VornellApp(const VornellAppDependencies& dependencies, MenuBarManagerMaker makeMenuBarManager);
    ~VornellApp();
    VornellApp(const VornellApp&) = delete;
    VornellApp& operator=(const VornellApp&) = delete;

    // Makes the owned objects made lazily (the tray's controller), once; before the window is
    // first built.
    void setUpOwnedObjects();

    AppDelegate& appDelegate() { return *appDelegate_; }
    AppState& appState() { return *appState_; }
    UpdateManager& updateManager() { return *updateManager_; }
    MouseDeviceManager& mouseDeviceManager() { return *mouseDeviceManager_; }
    MainWindowStore& mainWindowStore() { return *mainWindowStore_; }
    AnalyticsClient& analytics() { return analytics_; }
    const platform::Bundle& bundle() const { return bundle_; }
    // None before setUpOwnedObjects().
    const std::shared_ptr<void>& menuBarManager() const { return menuBarManager_; }

    // The main window came on screen: the permission is read again without a prompt and the
    // page shown is reported (the window's only page is the default one).
    void mainWindowDidAppear();

private:
    std::unique_ptr<AppDelegate> appDelegate_;
    std::unique_ptr<MainWindowStore> mainWindowStore_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<UpdateManager> updateManager_;
    std::shared_ptr<MouseDeviceManager> mouseDeviceManager_;
    MenuBarManagerMaker makeMenuBarManager_;
    std::shared_ptr<void> menuBarManager_;
    bool ownedObjectsSetUp_ = false;
    AnalyticsClient& analytics_;
    const platform::Bundle& bundle_;
};

}  // namespace clikora
