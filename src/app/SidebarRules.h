#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/MainSection.h"

namespace clikora::platform {
class Bundle;
}

namespace clikora {

// How wide the sidebar column may be. A column found outside the limits goes back to the
// default; one inside them, wherever the user dragged it, stays.
struct SidebarWidths {
    double minimumWidth = 220;
    double defaultWidth = 240;
    double maximumWidth = 260;

    // The width to put the column back to, none when it may stay. A collapsed column (no width)
    // stays collapsed: hiding the sidebar is the user's choice, not a width out of range.
    std::optional<double> correction(double width) const;
};

inline constexpr std::string_view updateMarkAccessibilityValue = "New version available";

// The About row carries the update mark while an update is known, whatever its version text.
bool showsUpdateMark(MainSection section, const std::optional<std::string>& availableVersion);

// "Version " and the bundle's short version, "Unknown" when it has none as text.
std::string appShortVersionText(const platform::Bundle& bundle);

}  // namespace clikora
