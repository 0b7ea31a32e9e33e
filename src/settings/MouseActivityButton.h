#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/EventType.h"
#include "support/RawEnum.h"

namespace clikora {

struct TargetButton;

// The statistics class of a button.
enum class MouseActivityButton { left, right, middle, side };

constexpr auto rawTable(MouseActivityButton) {
    return RawTable<MouseActivityButton, 4>{{
        {MouseActivityButton::left, "left"},
        {MouseActivityButton::right, "right"},
        {MouseActivityButton::middle, "middle"},
        {MouseActivityButton::side, "side"},
    }};
}

std::string_view title(MouseActivityButton button);

// Left and right presses by type; other-button presses are middle for number 2 and side
// otherwise; every other type has no class.
std::optional<MouseActivityButton> resolveActivityButton(platform::EventType type,
                                                         std::int64_t buttonNumber);
// The same for a debounced button; an other-button target without a number is a side button,
// and a type the window server does not name counts as a left press.
std::optional<MouseActivityButton> resolveActivityButton(const TargetButton& targetButton);

// Protected click or prevented repeat.
enum class MouseActivityKind { protectedClick, preventedDoubleClick };

constexpr auto rawTable(MouseActivityKind) {
    return RawTable<MouseActivityKind, 2>{{
        {MouseActivityKind::protectedClick, "protectedClick"},
        {MouseActivityKind::preventedDoubleClick, "preventedDoubleClick"},
    }};
}

std::string_view title(MouseActivityKind kind);
std::string_view iconName(MouseActivityKind kind);

}  // namespace clikora
