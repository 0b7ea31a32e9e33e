#include "settings/SettingsPresets.h"

#include "settings/Config.h"

namespace clikora {

namespace {

// The presets share their titles and their lookup shape; only the numbers differ.
template <class E>
std::string_view presetTitle(E preset) {
    switch (preset) {
        case E::low:
            return "Low";
        case E::medium:
            return "Medium";
        case E::high:
            return "High";
        case E::custom:
            return "Custom";
    }
    return {};
}

template <class E>
double presetNumber(E preset, double low, double medium, double high) {
    switch (preset) {
        case E::low:
            return low;
        case E::high:
            return high;
        case E::medium:
        case E::custom:
            break;
    }
    return medium;
}

}  // namespace

std::string_view title(CmdScrollZoomSpeed preset) {
    return presetTitle(preset);
}
std::string_view title(SmoothScrollSpeed preset) {
    return presetTitle(preset);
}
std::string_view title(SmoothScrollSmoothness preset) {
    return presetTitle(preset);
}

double sensitivity(CmdScrollZoomSpeed preset) {
    return presetNumber(preset, Config::cmdScrollZoomLowSensitivity,
                        Config::cmdScrollZoomSensitivity, Config::cmdScrollZoomHighSensitivity);
}

double speed(SmoothScrollSpeed preset) {
    return presetNumber(preset, Config::smoothScrollLowSpeed, Config::smoothScrollSpeed,
                        Config::smoothScrollHighSpeed);
}

double sensitivity(SmoothScrollSmoothness preset) {
    return presetNumber(preset, Config::smoothScrollLowSensitivity, Config::smoothScrollSensitivity,
                        Config::smoothScrollHighSensitivity);
}

}  // namespace clikora
