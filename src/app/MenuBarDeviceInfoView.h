#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clikora {

// One value line of a device row: a symbol name from the icon set and its text.
struct DeviceInfoLabel {
    std::string symbol;
    std::string text;
    bool operator==(const DeviceInfoLabel&) const = default;
};

// The content of a mouse's row in the status menu, fixed when the row is made: a row never
// follows the device by itself, fresh values come in a new view.
struct MenuBarDeviceInfoView {
    static constexpr double width = 260;
    static constexpr double height = 46;

    std::string name;
    std::optional<std::int64_t> batteryPercent;
    std::optional<std::int64_t> dpi;
    std::optional<std::int64_t> pollingRateHz;
    bool showsName = true;
    bool showsBattery = true;
    bool showsDPI = true;
    bool showsPollingRate = true;
    bool isConnected = true;

    // The labels under the name while connected, in order: battery, DPI (only with a value),
    // polling rate.
    std::vector<DeviceInfoLabel> labels() const;
    // "Disconnected" in place of the labels, or none while connected.
    std::optional<std::string> disconnectedText() const;
    // Every text of the row, top to bottom: the name when shown, then the labels' texts or
    // "Disconnected". What a menu that cannot draw the row shows instead.
    std::vector<std::string> lines() const;

    bool operator==(const MenuBarDeviceInfoView&) const = default;
};

}  // namespace clikora
