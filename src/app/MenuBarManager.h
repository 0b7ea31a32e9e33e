#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/FeatureToggleView.h"
#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "devices/MenuBarDeviceInfoField.h"
#include "state/Observable.h"

namespace clikora {

class AppState;
class MouseDeviceManager;
struct MouseDevice;
namespace platform {
class RunLoop;
}

// What the menu-bar controller works with. `showMainWindow` brings the main window to the
// front; `terminate` ends the application as its Quit command does.
struct MenuBarManagerDependencies {
    AppState& appState;
    MouseDeviceManager& mouseDeviceManager;
    platform::RunLoop& mainLoop;
    StatusBar& statusBar;
    const ImageLibrary& images;
    std::function<void()> showMainWindow;
    std::function<void()> terminate;
};

// The menu-bar controller: keeps the status item while the menu-bar icon is switched on, draws
// its icon and title, builds its menu (device rows, profiles, feature switches, settings, quit)
// and tells the device manager which mice the menu bar shows live. It follows the stores by
// subscription, always on a later turn of the main loop than the change. Main thread only.
class MenuBarManager {
public:
    static constexpr int deviceMenuItemTag = 7301;
    static constexpr int deviceMenuSeparatorTag = 7302;

    explicit MenuBarManager(MenuBarManagerDependencies dependencies);
    ~MenuBarManager();
    MenuBarManager(const MenuBarManager&) = delete;
    MenuBarManager& operator=(const MenuBarManager&) = delete;

    // The status item and its icon and title.
    void setupMenuBar();
    void refreshMenuBar();
    void refreshIcon();
    void updateStatusItemImage(bool isActive);
    std::string directDeviceTitles() const;
    // One mouse's part of the title: its shown fields joined by " · ", or "Offline" for the
    // values while it is known to be disconnected.
    static std::string deviceTitleSegment(const MouseDevice& device, const std::string& name,
                                          const std::function<bool(MenuBarDeviceInfoField)>& shows);
    void syncDeviceUpdates();
    void removeMenuBar();
    StatusItem* statusItem() const { return statusItem_.get(); }
    bool isMenuOpen() const { return isMenuOpen_; }

    // The status menu.
    void updateMenu();
    void menuWillOpen(StatusMenu& menu);
    void menuDidClose(StatusMenu& menu);
    void updateOpenDeviceMenu();
    MenuItem createDeviceInfoMenuItem(const MouseDevice& device) const;
    MenuItem createToggleMenuItem(std::string title, FeatureToggleView::KeyPath featureKeyPath,
                                  std::function<void(bool)> onToggle);
    static std::string profileMenuTitle(std::string_view name);
    std::optional<MenuImage> profileIconImage(std::string_view iconName) const;

    // What the menu's entries do.
    void toggleFixDoubleClicks(bool isOn);
    void toggleZoomWithWheel(bool isOn);
    void toggleSmoothScroll(bool isOn);
    void toggleHorizontalScroll(bool isOn);
    void toggleSafariNavigation(bool isOn);
    void selectProfileAction(const MenuItem& item);
    void openSettingsAction();

private:
    struct Lifetime {
        MenuBarManager* manager;
    };

    // The managed mice that get a row in the menu, in the device manager's order.
    std::vector<MouseDevice> menuDevices() const;
    void toggleFeature(FeatureToggleView::KeyPath featureKeyPath, bool isOn);
    // Runs `handler` on a later turn of the main loop, if the controller is still there.
    void later(std::function<void(MenuBarManager&)> handler);

    AppState& appState_;
    MouseDeviceManager& mouseDeviceManager_;
    platform::RunLoop& mainLoop_;
    StatusBar& statusBar_;
    const ImageLibrary& images_;
    std::function<void()> showMainWindow_;
    std::function<void()> terminate_;

    std::unique_ptr<StatusItem> statusItem_;
    std::vector<Subscription> cancellables_;
    bool isMenuOpen_ = false;
    // The next refresh builds the menu whole: the profiles or the active profile were published,
    // or the menu closed, since it was last built. Otherwise a refresh patches its device rows.
    bool buildWholeMenu_ = true;
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace clikora
