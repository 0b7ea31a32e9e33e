#pragma once

#include <string_view>

#include "support/RawEnum.h"

namespace clikora {

// A fact the menu bar can show about a mouse. The raw texts are stored in the user defaults.
enum class MenuBarDeviceInfoField { name, battery, dpi, pollingRate };

constexpr auto rawTable(MenuBarDeviceInfoField) {
    return RawTable<MenuBarDeviceInfoField, 4>{{
        {MenuBarDeviceInfoField::name, "name"},
        {MenuBarDeviceInfoField::battery, "battery"},
        {MenuBarDeviceInfoField::dpi, "dpi"},
        {MenuBarDeviceInfoField::pollingRate, "pollingRate"},
    }};
}

constexpr std::string_view title(MenuBarDeviceInfoField field) {
    switch (field) {
        case MenuBarDeviceInfoField::name:
            return "Device name";
        case MenuBarDeviceInfoField::battery:
            return "Battery";
        case MenuBarDeviceInfoField::dpi:
            return "DPI";
        case MenuBarDeviceInfoField::pollingRate:
            return "Polling rate";
    }
    return "";
}

}  // namespace clikora
