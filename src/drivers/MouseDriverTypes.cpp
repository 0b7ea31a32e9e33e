#include "drivers/MouseDriverTypes.h"

namespace clikora {

const MouseDriverMetricFields MouseDriverMetricFields::connection{0x01};
const MouseDriverMetricFields MouseDriverMetricFields::battery{0x02};
const MouseDriverMetricFields MouseDriverMetricFields::dpi{0x04};
const MouseDriverMetricFields MouseDriverMetricFields::pollingRate{0x08};
const MouseDriverMetricFields MouseDriverMetricFields::name{0x10};
const MouseDriverMetricFields MouseDriverMetricFields::capabilities{0x20};
const MouseDriverMetricFields MouseDriverMetricFields::lighting{0x40};
const MouseDriverMetricFields MouseDriverMetricFields::all{0x7F};

MouseDriverMetricFields::MouseDriverMetricFields(
    std::initializer_list<MouseDriverMetricFields> members) {
    for (auto member : members) insert(member);
}

const MouseDriverConfiguration MouseDriverConfiguration::empty{};

MouseDriverConfiguration MouseDriverConfiguration::overlaying(
    const MouseDriverConfiguration& other) const {
    MouseDriverConfiguration result;
    result.pollingRateOptions = pollingRateOptions ? pollingRateOptions : other.pollingRateOptions;
    result.transactionID = transactionID ? transactionID : other.transactionID;
    result.protocolVersion = protocolVersion ? protocolVersion : other.protocolVersion;
    result.dpiOptions = dpiOptions ? dpiOptions : other.dpiOptions;
    result.dpiStep = dpiStep ? dpiStep : other.dpiStep;
    result.featureBlacklist = featureBlacklist;
    result.featureBlacklist.insert(other.featureBlacklist.begin(), other.featureBlacklist.end());
    return result;
}

std::string_view title(MouseLightingEffect effect) {
    switch (effect) {
        case MouseLightingEffect::off:
            return "Off";
        case MouseLightingEffect::solid:
            return "Solid";
        case MouseLightingEffect::cycle:
            return "Color cycle";
        case MouseLightingEffect::breathing:
            return "Breathing";
    }
    return "";
}

bool usesColor(MouseLightingEffect effect) {
    return effect == MouseLightingEffect::solid || effect == MouseLightingEffect::breathing;
}

bool supportsIntensity(MouseLightingEffect effect) {
    return effect == MouseLightingEffect::cycle || effect == MouseLightingEffect::breathing;
}

bool supportsDuration(MouseLightingEffect effect) {
    return supportsIntensity(effect);
}

std::string_view title(MouseConnectionType type) {
    switch (type) {
        case MouseConnectionType::bluetooth:
            return "Bluetooth";
        case MouseConnectionType::wirelessReceiver:
            return "2.4 GHz";
        case MouseConnectionType::usb:
            return "USB";
        case MouseConnectionType::unknown:
            return "Unknown";
    }
    return "";
}

std::string_view iconName(MouseConnectionType type) {
    switch (type) {
        case MouseConnectionType::bluetooth:
            return "wave.3.right";
        case MouseConnectionType::wirelessReceiver:
            return "antenna.radiowaves.left.and.right";
        case MouseConnectionType::usb:
            return "cable.connector";
        case MouseConnectionType::unknown:
            return "questionmark.circle";
    }
    return "";
}

}  // namespace clikora
