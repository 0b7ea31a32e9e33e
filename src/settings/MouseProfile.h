#pragma once

#include <optional>
#include <string>

#include "settings/MouseProfileSettings.h"
#include "support/JsonCoding.h"
#include "support/Uuid.h"

namespace clikora {

// A named set of all per-profile settings; the profiles are stored as one JSON array.
struct MouseProfile {
    Uuid id;
    std::string name;
    std::optional<std::string> iconName;
    MouseProfileSettings settings;

    static constexpr std::string_view defaultIconName = "brand_logitech";

    // The icon name, or "brand_logitech" when none was chosen (an empty name stays empty).
    std::string icon() const { return iconName ? *iconName : std::string(defaultIconName); }

    bool operator==(const MouseProfile&) const = default;

    json::Json toJson() const;
    static MouseProfile fromJson(const json::Json& value);
};

}  // namespace clikora
