#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "ui/QtStatusBar.h"

namespace clikora {
class AppState;
class MouseDeviceManager;
namespace platform {
class RunLoop;
}
}  // namespace clikora

namespace clikora::ui {

// Makes the menu-bar controller on the tray, with the bundled pictures of `resources` (the
// symbols in icons/symbols, the brand assets in icons/assets); what it returns keeps all of it
// alive. `showMainWindow` brings the main window forward, `terminate` ends the program.
std::function<std::shared_ptr<void>(AppState&, MouseDeviceManager&)> trayMenuBarMaker(
    platform::RunLoop& mainLoop, std::filesystem::path resources, MenuRowStyle rowStyle,
    std::function<void()> showMainWindow, std::function<void()> terminate);

}  // namespace clikora::ui
