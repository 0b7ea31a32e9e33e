#pragma once

#include <cstdint>

namespace clikora::platform {

// Event types, numbered as the window server numbers them. Every 32-bit value is a valid type:
// a stored button may carry any of them.
enum class EventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    tabletPointer = 23,
    tabletProximity = 24,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    gesture = 29,
    // Pseudo-events a tap receives when the system has disabled it (-2 and -1 as signed).
    tapDisabledByTimeout = 0xFFFFFFFEu,
    tapDisabledByUserInput = 0xFFFFFFFFu,
};

constexpr std::uint32_t raw(EventType type) {
    return static_cast<std::uint32_t>(type);
}

}  // namespace clikora::platform
