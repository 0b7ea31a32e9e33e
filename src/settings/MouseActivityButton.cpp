#include "settings/MouseActivityButton.h"

#include "settings/TargetButton.h"

namespace clikora {

using platform::EventType;

namespace {

// The types the window server names. A stored button may carry any 32-bit value; one outside
// this list is taken for a left press, so that its clicks keep a class and their log rows.
bool isKnownEventType(std::uint32_t raw) {
    switch (static_cast<EventType>(raw)) {
        case EventType::null:
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::keyDown:
        case EventType::keyUp:
        case EventType::flagsChanged:
        case EventType::scrollWheel:
        case EventType::tabletPointer:
        case EventType::tabletProximity:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
        case EventType::gesture:
        case EventType::tapDisabledByTimeout:
        case EventType::tapDisabledByUserInput:
            return true;
    }
    return false;
}

}  // namespace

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
    if (!isKnownEventType(targetButton.typeRaw)) return MouseActivityButton::left;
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
