// The status menu of MenuBarManager: building it whole while it is closed, and patching its block
// of device rows while it is open.
#include <algorithm>
#include <utility>

#include "app/MenuBarManager.h"
#include "devices/MouseDeviceManager.h"
#include "settings/Config.h"
#include "state/AppState.h"
#include "support/Text.h"

namespace clikora {

namespace {

constexpr std::size_t kProfileTitleLimit = 30;
constexpr std::size_t kProfileTitleKept = 27;
constexpr double kBrandIconSide = 14;

bool isDeviceBlockItem(const MenuItem& item) {
    return item.tag == MenuBarManager::deviceMenuItemTag ||
           item.tag == MenuBarManager::deviceMenuSeparatorTag;
}

}  // namespace

std::vector<MouseDevice> MenuBarManager::menuDevices() const {
    std::vector<MouseDevice> devices;
    for (auto& device : mouseDeviceManager_.managedDevices()) {
        if (mouseDeviceManager_.menuBarDisplayMode(device.id) == MenuBarDeviceDisplayMode::menu &&
            mouseDeviceManager_.hasVisibleMenuBarInfo(device.id)) {
            devices.push_back(std::move(device));
        }
    }
    return devices;
}

void MenuBarManager::updateMenu() {
    // The profile rows are most of the menu: while none of them changed, the menu that is there
    // stays (a setting change, the system starting) and only its device rows are brought up to
    // date.
    if (!buildWholeMenu_ && statusItem_ && statusItem_->menu()) {
        updateOpenDeviceMenu();
        return;
    }
    buildWholeMenu_ = false;
    auto menu = std::make_shared<StatusMenu>();
    std::weak_ptr<Lifetime> weak = lifetime_;
    menu->onWillOpen = [weak](StatusMenu& opened) {
        if (auto lifetime = weak.lock()) lifetime->manager->menuWillOpen(opened);
    };
    menu->onDidClose = [weak](StatusMenu& closed) {
        if (auto lifetime = weak.lock()) lifetime->manager->menuDidClose(closed);
    };

    const auto devices = menuDevices();
    if (!devices.empty()) {
        for (const auto& device : devices) menu->append(createDeviceInfoMenuItem(device));
        menu->append(MenuItem::separator(deviceMenuSeparatorTag));
    }

    const auto& profiles = appState_.mouseProfiles.get();
    if (!profiles.empty()) {
        std::string activeIcon = "computermouse";
        for (const auto& profile : profiles) {
            if (profile.id == appState_.activeMouseProfileID.get()) {
                activeIcon = profile.icon();
                break;
            }
        }
        MenuItem item;
        item.title = "Profile";
        item.image = profileIconImage(activeIcon);
        item.submenu = std::make_shared<StatusMenu>();
        for (const auto& profile : profiles) {
            MenuItem entry;
            entry.title = profileMenuTitle(profile.name);
            entry.action = [weak](const MenuItem& chosen) {
                if (auto lifetime = weak.lock()) lifetime->manager->selectProfileAction(chosen);
            };
            entry.image = profileIconImage(profile.icon());
            entry.representedObject = profile.id.uuidString();
            entry.isOn = profile.id == appState_.activeMouseProfileID.get();
            item.submenu->append(std::move(entry));
        }
        menu->append(std::move(item));
        menu->append(MenuItem::separator());
    }

    struct Switch {
        const char* title;
        FeatureToggleView::KeyPath keyPath;
        void (MenuBarManager::*toggle)(bool);
    };
    static constexpr Switch kSwitches[] = {
        {"Click debounce", &AppState::fixDoubleClicksEnabled,
         &MenuBarManager::toggleFixDoubleClicks},
        {"Zoom with Wheel", &AppState::cmdScrollZoomEnabled, &MenuBarManager::toggleZoomWithWheel},
        {"Smooth Scroll", &AppState::smoothScrollEnabled, &MenuBarManager::toggleSmoothScroll},
        {"Horizontal Scroll", &AppState::shiftHorizontalScrollEnabled,
         &MenuBarManager::toggleHorizontalScroll},
        {"Safari Navigation", &AppState::safariNavigationEnabled,
         &MenuBarManager::toggleSafariNavigation},
    };
    for (const auto& entry : kSwitches) {
        menu->append(createToggleMenuItem(entry.title, entry.keyPath,
                                          [weak, toggle = entry.toggle](bool isOn) {
                                              if (auto lifetime = weak.lock()) {
                                                  (lifetime->manager->*toggle)(isOn);
                                              }
                                          }));
    }

    menu->append(MenuItem::separator());
    MenuItem settings;
    settings.title = "Open Settings...";
    settings.keyEquivalent = ",";
    settings.action = [weak](const MenuItem&) {
        if (auto lifetime = weak.lock()) lifetime->manager->openSettingsAction();
    };
    menu->append(std::move(settings));
    menu->append(MenuItem::separator());
    MenuItem quit;
    quit.title = "Quit";
    quit.keyEquivalent = "q";
    // The application's own command, not the controller's: it works whatever became of it.
    quit.action = [terminate = terminate_](const MenuItem&) {
        if (terminate) terminate();
    };
    menu->append(std::move(quit));

    if (statusItem_) statusItem_->setMenu(std::move(menu));
}

MenuItem MenuBarManager::createToggleMenuItem(std::string title,
                                              FeatureToggleView::KeyPath featureKeyPath,
                                              std::function<void(bool)> onToggle) {
    MenuItem item;
    item.kind = MenuItem::Kind::featureToggle;
    item.toggle = std::make_shared<const FeatureToggleView>(std::move(title), appState_,
                                                            featureKeyPath, std::move(onToggle));
    return item;
}

std::string MenuBarManager::profileMenuTitle(std::string_view name) {
    std::string title = trimmed(name);
    if (title.empty()) title = std::string(Config::defaultMouseProfileName);
    if (userPerceivedPrefixLength(title, kProfileTitleLimit) == title.size()) return title;
    return title.substr(0, userPerceivedPrefixLength(title, kProfileTitleKept)) + "...";
}

std::optional<MenuImage> MenuBarManager::profileIconImage(std::string_view iconName) const {
    if (iconName.starts_with("brand_")) {
        if (images_.hasAsset(iconName)) {
            return MenuImage{MenuImage::Source::asset, std::string(iconName),
                             MenuImage::Size{kBrandIconSide, kBrandIconSide}, true};
        }
        return MenuImage{MenuImage::Source::symbol, "computermouse", std::nullopt, false};
    }
    if (!images_.hasSymbol(iconName)) return std::nullopt;
    return MenuImage{MenuImage::Source::symbol, std::string(iconName), std::nullopt, false};
}

void MenuBarManager::menuWillOpen(StatusMenu& menu) {
    if (!statusItem_ || statusItem_->menu().get() != &menu) return;
    isMenuOpen_ = true;
    syncDeviceUpdates();
}

void MenuBarManager::menuDidClose(StatusMenu& menu) {
    if (!statusItem_ || statusItem_->menu().get() != &menu) return;
    isMenuOpen_ = false;
    buildWholeMenu_ = true;
    later([](MenuBarManager& self) {
        self.syncDeviceUpdates();
        self.refreshMenuBar();
    });
}

// --- Device rows --------------------------------------------------------------------------------

MenuItem MenuBarManager::createDeviceInfoMenuItem(const MouseDevice& device) const {
    const auto& manager = mouseDeviceManager_;
    MenuItem item;
    item.kind = MenuItem::Kind::deviceRow;
    item.tag = deviceMenuItemTag;
    item.representedObject = device.id;
    MenuBarDeviceInfoView view;
    view.name = manager.displayName(device);
    view.showsName = manager.isMenuBarInfoFieldVisible(MenuBarDeviceInfoField::name, device.id);
    view.showsBattery =
        manager.isMenuBarInfoFieldVisible(MenuBarDeviceInfoField::battery, device.id);
    view.showsDPI = manager.isMenuBarInfoFieldVisible(MenuBarDeviceInfoField::dpi, device.id);
    view.showsPollingRate =
        manager.isMenuBarInfoFieldVisible(MenuBarDeviceInfoField::pollingRate, device.id);
    view.batteryPercent = device.batteryPercent;
    view.dpi = device.dpi;
    view.pollingRateHz = device.pollingRateHz;
    view.isConnected = device.isConnected != false;
    item.deviceRow = std::move(view);
    return item;
}

void MenuBarManager::updateOpenDeviceMenu() {
    if (!statusItem_) return;
    const auto menu = statusItem_->menu();
    if (!menu) return;

    const auto devices = menuDevices();
    std::vector<std::string> newIDs;
    for (const auto& device : devices) newIDs.push_back(device.id);

    std::vector<std::size_t> rowIndexes;
    std::vector<std::string> rowIDs;
    for (std::size_t i = 0; i < menu->items().size(); ++i) {
        const auto& item = menu->items()[i];
        if (item.tag != deviceMenuItemTag) continue;
        rowIndexes.push_back(i);
        if (item.representedObject) rowIDs.push_back(*item.representedObject);
    }

    // The same mice in the same order: fresh values go into the rows that are there. (A row
    // carrying no identifier makes the lists differ, so the pairing below never runs short.)
    if (rowIDs == newIDs && rowIndexes.size() == devices.size()) {
        for (std::size_t k = 0; k < devices.size(); ++k) {
            menu->setDeviceRowView(rowIndexes[k], *createDeviceInfoMenuItem(devices[k]).deviceRow);
        }
        return;
    }

    const auto& items = menu->items();
    const auto first = std::find_if(items.begin(), items.end(), isDeviceBlockItem);
    const std::size_t start =
        first == items.end() ? 0 : static_cast<std::size_t>(first - items.begin());
    for (std::size_t i = menu->items().size(); i-- > 0;) {
        if (isDeviceBlockItem(menu->items()[i])) menu->remove(i);
    }
    if (devices.empty()) return;
    for (std::size_t k = 0; k < devices.size(); ++k) {
        menu->insert(std::min(start + k, menu->items().size()),
                     createDeviceInfoMenuItem(devices[k]));
    }
    menu->insert(std::min(start + devices.size(), menu->items().size()),
                 MenuItem::separator(deviceMenuSeparatorTag));
}

}  // namespace clikora
