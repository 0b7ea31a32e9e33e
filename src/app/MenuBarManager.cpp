#include "app/MenuBarManager.h"

#include <set>
#include <utility>

#include "devices/MouseDeviceManager.h"
#include "platform/RunLoop.h"
#include "settings/Config.h"
#include "state/AppState.h"
#include "support/Uuid.h"

namespace clikora {

MenuBarManager::MenuBarManager(MenuBarManagerDependencies dependencies)
    : appState_(dependencies.appState),
      mouseDeviceManager_(dependencies.mouseDeviceManager),
      mainLoop_(dependencies.mainLoop),
      statusBar_(dependencies.statusBar),
      images_(dependencies.images),
      showMainWindow_(std::move(dependencies.showMainWindow)),
      terminate_(std::move(dependencies.terminate)),
      lifetime_(std::make_shared<Lifetime>(Lifetime{this})) {
    if (appState_.showMenuBarIcon.get()) setupMenuBar();
    syncDeviceUpdates();

    // Every delivery, the first (current) value included, is handled on a later turn of the
    // main loop, after the write that caused it has finished; the handlers read the stores again.
    cancellables_.push_back(appState_.showMenuBarIcon.subscribe([this](bool isShown) {
        later([isShown](MenuBarManager& self) {
            if (isShown) {
                self.setupMenuBar();
            } else {
                self.removeMenuBar();
            }
            self.syncDeviceUpdates();
        });
    }));
    auto refreshingMenuBar = [this](auto&) {
        later([](MenuBarManager& self) { self.refreshMenuBar(); });
    };
    auto refreshingIcon = [this](auto&) {
        later([](MenuBarManager& self) { self.refreshIcon(); });
    };
    cancellables_.push_back(appState_.isActivated.subscribe(refreshingMenuBar));
    cancellables_.push_back(appState_.targetedButtons.subscribe(refreshingMenuBar));
    // A setting of one profile changes none of the profile rows: no refresh, and with many
    // profiles that is most of a refresh's cost saved.
    cancellables_.push_back(appState_.mouseProfiles.subscribe([this](auto&) {
        if (appState_.settingsOnlyEditIndex()) return;
        buildWholeMenu_ = true;
        later([](MenuBarManager& self) { self.refreshMenuBar(); });
    }));
    cancellables_.push_back(appState_.activeMouseProfileID.subscribe([this](auto&) {
        buildWholeMenu_ = true;
        later([](MenuBarManager& self) { self.refreshMenuBar(); });
    }));
    cancellables_.push_back(appState_.fixDoubleClicksEnabled.subscribe(refreshingIcon));
    cancellables_.push_back(appState_.cmdScrollZoomEnabled.subscribe(refreshingIcon));
    cancellables_.push_back(appState_.smoothScrollEnabled.subscribe(refreshingIcon));
    cancellables_.push_back(appState_.shiftHorizontalScrollEnabled.subscribe(refreshingIcon));
    cancellables_.push_back(appState_.accessibilityGranted.subscribe(refreshingMenuBar));
    // The device manager announces a change before it stores it: one hop to hear of it, one
    // more so that the new value is in place when the menu bar reads it.
    cancellables_.push_back(mouseDeviceManager_.objectWillChange.subscribe([this] {
        later([](MenuBarManager& self) {
            self.later([](MenuBarManager& again) {
                again.refreshMenuBar();
                again.syncDeviceUpdates();
            });
        });
    }));
}

MenuBarManager::~MenuBarManager() {
    lifetime_.reset();
    cancellables_.clear();
    statusItem_.reset();
}

void MenuBarManager::later(std::function<void(MenuBarManager&)> handler) {
    mainLoop_.post([weak = std::weak_ptr<Lifetime>(lifetime_), handler = std::move(handler)] {
        if (auto lifetime = weak.lock()) handler(*lifetime->manager);
    });
}

void MenuBarManager::setupMenuBar() {
    if (statusItem_) return;
    statusItem_ = statusBar_.makeStatusItem();
    refreshMenuBar();
}

void MenuBarManager::removeMenuBar() {
    isMenuOpen_ = false;
    statusItem_.reset();
}

void MenuBarManager::refreshMenuBar() {
    refreshIcon();
    if (isMenuOpen_) {
        updateOpenDeviceMenu();
    } else {
        updateMenu();
    }
}

void MenuBarManager::refreshIcon() {
    const bool isActive = appState_.isActivated.get() && appState_.accessibilityGranted.get();
    updateStatusItemImage(isActive);
}

void MenuBarManager::updateStatusItemImage(bool isActive) {
    if (!statusItem_) return;
    statusItem_->setImage(StatusIcon::forState(isActive));
    statusItem_->setTitle(directDeviceTitles());
    statusItem_->setImagePosition(statusItem_->title().empty() ? StatusImagePosition::imageOnly
                                                               : StatusImagePosition::imageLeading);
    statusItem_->setToolTip(std::string(Config::appName));
}

std::string MenuBarManager::directDeviceTitles() const {
    const auto& manager = mouseDeviceManager_;
    std::string title;
    for (const auto& device : manager.managedDevices()) {
        const auto& id = device.id;
        if (manager.menuBarDisplayMode(id) != MenuBarDeviceDisplayMode::menuBar ||
            !manager.hasVisibleMenuBarInfo(id)) {
            continue;
        }
        if (!title.empty()) title += "  ";
        title += deviceTitleSegment(device, manager.displayName(device),
                                    [&](MenuBarDeviceInfoField field) {
                                        return manager.isMenuBarInfoFieldVisible(field, id);
                                    });
    }
    return title;
}

std::string MenuBarManager::deviceTitleSegment(
    const MouseDevice& device, const std::string& name,
    const std::function<bool(MenuBarDeviceInfoField)>& shows) {
    std::vector<std::string> parts;
    if (shows(MenuBarDeviceInfoField::name)) parts.push_back(name);
    if (device.isConnected == false) {
        parts.push_back("Offline");
    } else {
        if (shows(MenuBarDeviceInfoField::battery)) {
            parts.push_back(device.batteryPercent ? std::to_string(*device.batteryPercent) + "%"
                                                  : std::string("\u2013%"));
        }
        if (shows(MenuBarDeviceInfoField::dpi) && device.dpi) {
            parts.push_back(std::to_string(*device.dpi) + " DPI");
        }
        if (shows(MenuBarDeviceInfoField::pollingRate)) {
            parts.push_back(device.pollingRateHz ? std::to_string(*device.pollingRateHz) + " Hz"
                                                 : std::string("\u2013 Hz"));
        }
    }
    std::string segment;
    for (const auto& part : parts) {
        if (!segment.empty()) segment += " \u00B7 ";
        segment += part;
    }
    return segment;
}

void MenuBarManager::syncDeviceUpdates() {
    std::set<std::string> ids;
    if (appState_.showMenuBarIcon.get()) {
        for (const auto& device : mouseDeviceManager_.managedDevices()) {
            const auto mode = mouseDeviceManager_.menuBarDisplayMode(device.id);
            const bool shown = mode == MenuBarDeviceDisplayMode::menuBar ||
                               (mode == MenuBarDeviceDisplayMode::menu && isMenuOpen_);
            if (shown && mouseDeviceManager_.hasVisibleMenuBarInfo(device.id)) {
                ids.insert(device.id);
            }
        }
    }
    mouseDeviceManager_.setMenuBarUpdateDeviceIDs(ids);
}

// --- What the menu's entries do ---------------------------------------------------------------

void MenuBarManager::toggleFeature(FeatureToggleView::KeyPath featureKeyPath, bool isOn) {
    // The store settles the running flag inside this write; switching on asks once more in case
    // it turned the flag off for lack of another feature.
    (appState_.*featureKeyPath).set(isOn);
    if (isOn && !appState_.isActivated.get()) appState_.isActivated.set(true);
}

void MenuBarManager::toggleFixDoubleClicks(bool isOn) {
    toggleFeature(&AppState::fixDoubleClicksEnabled, isOn);
}
void MenuBarManager::toggleZoomWithWheel(bool isOn) {
    toggleFeature(&AppState::cmdScrollZoomEnabled, isOn);
}
void MenuBarManager::toggleSmoothScroll(bool isOn) {
    toggleFeature(&AppState::smoothScrollEnabled, isOn);
}
void MenuBarManager::toggleHorizontalScroll(bool isOn) {
    toggleFeature(&AppState::shiftHorizontalScrollEnabled, isOn);
}
void MenuBarManager::toggleSafariNavigation(bool isOn) {
    toggleFeature(&AppState::safariNavigationEnabled, isOn);
}

void MenuBarManager::selectProfileAction(const MenuItem& item) {
    if (!item.representedObject) return;
    if (const auto id = Uuid::parse(*item.representedObject)) appState_.selectMouseProfile(*id);
}

void MenuBarManager::openSettingsAction() {
    if (showMainWindow_) showMainWindow_();
}

}  // namespace clikora
