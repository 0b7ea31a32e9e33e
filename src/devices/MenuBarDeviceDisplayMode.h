#pragma once

#include <string_view>

#include "support/RawEnum.h"

namespace clikora {

// Where the menu bar shows a mouse. The raw texts are stored in the user defaults.
enum class MenuBarDeviceDisplayMode { hidden, menu, menuBar };

constexpr auto rawTable(MenuBarDeviceDisplayMode) {
    return RawTable<MenuBarDeviceDisplayMode, 3>{{
        {MenuBarDeviceDisplayMode::hidden, "hidden"},
        {MenuBarDeviceDisplayMode::menu, "menu"},
        {MenuBarDeviceDisplayMode::menuBar, "menuBar"},
    }};
}

constexpr std::string_view title(MenuBarDeviceDisplayMode mode) {
    switch (mode) {
        case MenuBarDeviceDisplayMode::hidden:
            return "Hidden";
        case MenuBarDeviceDisplayMode::menu:
            return "In menu";
        case MenuBarDeviceDisplayMode::menuBar:
            return "In menu bar";
    }
    return "";
}

}  // namespace clikora
