#include "settings/MouseActivityButton.h"

#include "settings/TargetButton.h"

namespace clikora {

using platform::EventType;

std::string_view title(MouseActivityButton button) {
    switch (button) {
        case MouseActivityButton::left:
            return "Left";
        case MouseActivityButton::right:
            return "Right";
        case MouseActivityButton::middle:
            return "Middle";
        case MouseActivityButton::side:
            return "Side";
    }
    return {};
}

std::optional<MouseActivityButton> resolveActivityButton(EventType type,
                                                         std::int64_t buttonNumber) {
    switch (type) {
        case EventType::leftMouseDown:
            return MouseActivityButton::left;
        case EventType::rightMouseDown:
            return MouseActivityButton::right;
        case EventType::otherMouseDown:
            return buttonNumber == 2 ? MouseActivityButton::middle : MouseActivityButton::side;
        default:
            return std::nullopt;
    }
}

std::optional<MouseActivityButton> resolveActivityButton(const TargetButton& targetButton) {
    if (targetButton.eventType() == EventType::otherMouseDown && !targetButton.buttonNumber) {
        return MouseActivityButton::side;
    }
    return resolveActivityButton(targetButton.eventType(), targetButton.buttonNumber.value_or(-1));
}

std::string_view title(MouseActivityKind kind) {
    return kind == MouseActivityKind::protectedClick ? "Protected click" : "Prevented repeat";
}

std::string_view iconName(MouseActivityKind kind) {
    return kind == MouseActivityKind::protectedClick ? "cursorarrow.click" : "shield.fill";
}

}  // namespace clikora
