#include "ui/TrayMenuBar.h"

#include <optional>

#include "app/MenuBarManager.h"

namespace clikora::ui {

namespace {

// The controller with what it draws on; the controller goes first.
struct TrayMenuBar {
    TrayMenuBar(const std::filesystem::path& resources, MenuRowStyle rowStyle)
        : images(resources / "icons" / "symbols", resources / "icons" / "assets"),
          library(images),
          statusBar(images, rowStyle) {}

    BundledMenuImages images;
    MenuImageLibrary library;
    QtStatusBar statusBar;
    std::optional<MenuBarManager> manager;
};

}  // namespace

std::function<std::shared_ptr<void>(AppState&, MouseDeviceManager&)> trayMenuBarMaker(
    platform::RunLoop& mainLoop, std::filesystem::path resources, MenuRowStyle rowStyle,
    std::function<void()> showMainWindow, std::function<void()> terminate) {
    return [&mainLoop, resources = std::move(resources), rowStyle,
            showMainWindow = std::move(showMainWindow),
            terminate = std::move(terminate)](AppState& state, MouseDeviceManager& devices) {
        auto tray = std::make_shared<TrayMenuBar>(resources, rowStyle);
        tray->manager.emplace(MenuBarManagerDependencies{state, devices, mainLoop, tray->statusBar,
                                                         tray->library, showMainWindow, terminate});
        return std::shared_ptr<void>(tray);
    };
}

}  // namespace clikora::ui
