#pragma once

#include <cstdint>
#include <optional>

#include "settings/MouseActivityButton.h"

namespace clikora {

// What input interception reports per click of a debounced button. A prevented repeat always
// has its gap; a protected click has none when it was the first press since the taps were built.
struct MouseActivityEvent {
    MouseActivityKind kind = MouseActivityKind::protectedClick;
    MouseActivityButton button = MouseActivityButton::left;
    std::optional<std::int64_t> gapMs;
    std::int64_t debounceTimeMs = 0;

    static MouseActivityEvent protectedClick(MouseActivityButton button,
                                             std::optional<std::int64_t> gapMs,
                                             std::int64_t debounceTimeMs) {
        return {MouseActivityKind::protectedClick, button, gapMs, debounceTimeMs};
    }
    static MouseActivityEvent preventedDoubleClick(MouseActivityButton button, std::int64_t gapMs,
                                                   std::int64_t debounceTimeMs) {
        return {MouseActivityKind::preventedDoubleClick, button, gapMs, debounceTimeMs};
    }

    bool operator==(const MouseActivityEvent&) const = default;
};

}  // namespace clikora
