#include "settings/TargetButton.h"

namespace clikora {

std::string TargetButton::id() const {
    return std::to_string(typeRaw) + "-" + std::to_string(buttonNumber.value_or(-1));
}

std::string TargetButton::buttonName() const {
    switch (typeRaw) {
        case 1:
            return "Left";
        case 3:
            return "Right";
        case 22:
            return "Scroll Wheel";
        case 25:
            if (!buttonNumber) return "Other/Side";
            if (*buttonNumber == 2) return "Middle (Wheel)";
            return "Side Button " + std::to_string(*buttonNumber);
        default:
            return "Unknown (" + std::to_string(typeRaw) + ")";
    }
}

std::string_view TargetButton::iconName() const {
    switch (typeRaw) {
        case 1:
            return "l.circle.fill";
        case 3:
            return "r.circle.fill";
        case 22:
            return "arrow.up.and.down";
        case 25:
            return buttonNumber == 2 ? "m.circle.fill" : "plus.circle";
        default:
            return "questionmark.circle";
    }
}

json::Json TargetButton::toJson() const {
    json::Json object = {{"typeRaw", typeRaw}, {"debounceTimeMs", debounceTimeMs}};
    if (buttonNumber) object["buttonNumber"] = *buttonNumber;
    return object;
}

TargetButton TargetButton::fromJson(const json::Json& value) {
    TargetButton button;
    button.typeRaw = json::decodeUInt32(json::member(value, "typeRaw"));
    if (auto* number = json::optionalMember(value, "buttonNumber")) {
        button.buttonNumber = json::decodeInt64(*number);
    }
    button.debounceTimeMs = json::decodeInt64(json::member(value, "debounceTimeMs"));
    return button;
}

}  // namespace clikora
