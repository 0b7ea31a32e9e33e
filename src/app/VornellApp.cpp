#include "app/VornellApp.h"

#include "app/AppDelegate.h"
#include "app/MainWindowStore.h"
#include "app/UpdateManager.h"
#include "devices/MouseDeviceManager.h"

namespace clikora {

VornellApp::VornellApp(const VornellAppDependencies& dependencies,
                       MenuBarManagerMaker makeMenuBarManager)
    : analytics_(dependencies.appState.analytics), bundle_(dependencies.devices.bundle) {
    const AppStateDependencies& state = dependencies.appState;
    appDelegate_ =
        std::make_unique<AppDelegate>(state.defaults, state.mainLoop, dependencies.flushAnalytics);
    if (dependencies.setUpAnalytics) dependencies.setUpAnalytics();
    appState_ = std::make_unique<AppState>(state);
    updateManager_ = std::make_unique<UpdateManager>(dependencies.updater, state.defaults);
    const DeviceManagementDependencies& devices = dependencies.devices;
    mouseDeviceManager_ = std::make_shared<MouseDeviceManager>(
        MouseDeviceManagerDependencies{devices.hid, state.mainLoop, devices.clock, state.defaults,
                                       DeviceCatalog::bundled(devices.bundle), &state.analytics});

    mainWindowStore_ =
        std::make_unique<MainWindowStore>(dependencies.application, state.defaults, state.mainLoop);
    MainWindowStore::setShared(mainWindowStore_.get());
    mainWindowStore_->deviceUpdatesVisibilityHandler =
        [weak = std::weak_ptr<MouseDeviceManager>(mouseDeviceManager_)](bool visible) {
            if (auto manager = weak.lock()) manager->setDevicePageUpdatesEnabled(visible);
        };
    makeMenuBarManager_ = std::move(makeMenuBarManager);
}

VornellApp::~VornellApp() {
    // The tray and the window let go of the stores before the stores go.
    menuBarManager_.reset();
    mainWindowStore_->deviceUpdatesVisibilityHandler = nullptr;
}

void VornellApp::setUpOwnedObjects() {
    if (ownedObjectsSetUp_) return;
    ownedObjectsSetUp_ = true;
    if (makeMenuBarManager_)
        menuBarManager_ = makeMenuBarManager_(*appState_, *mouseDeviceManager_);
}

void VornellApp::mainWindowDidAppear() {
    appState_->checkAccessibility(false);
    analytics_.screen("Features");
}

}  // namespace clikora
