#include "app/MenuBarDeviceInfoView.h"

namespace clikora {

namespace {

constexpr const char* kNotReported = "Not reported";

}  // namespace

std::vector<DeviceInfoLabel> MenuBarDeviceInfoView::labels() const {
    std::vector<DeviceInfoLabel> result;
    if (!isConnected) return result;
    if (showsBattery) {
        // The symbol stays the half-full battery whatever the level; an unknown level is an
        // empty battery, as on the mouse's card, never a charge the mouse did not report.
        if (batteryPercent) {
            result.push_back({"battery.50", std::to_string(*batteryPercent) + "%"});
        } else {
            result.push_back({"battery.0", std::string(kNotReported)});
        }
    }
    if (showsDPI && dpi) result.push_back({"scope", std::to_string(*dpi) + " DPI"});
    if (showsPollingRate) {
        result.push_back({"waveform.path.ecg", pollingRateHz
                                                   ? std::to_string(*pollingRateHz) + " Hz"
                                                   : std::string(kNotReported)});
    }
    return result;
}

std::optional<std::string> MenuBarDeviceInfoView::disconnectedText() const {
    if (isConnected) return std::nullopt;
    return "Disconnected";
}

std::vector<std::string> MenuBarDeviceInfoView::lines() const {
    std::vector<std::string> result;
    if (showsName) result.push_back(name);
    if (auto text = disconnectedText()) {
        result.push_back(*text);
    } else {
        for (auto& label : labels()) result.push_back(std::move(label.text));
    }
    return result;
}

}  // namespace clikora
