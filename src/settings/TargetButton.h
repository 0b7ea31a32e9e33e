#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/EventType.h"
#include "settings/Config.h"
#include "support/JsonCoding.h"

namespace clikora {

// One debounced button with its own delay.
struct TargetButton {
    // Raw event type of the button's press: 1 left, 3 right, 25 other.
    std::uint32_t typeRaw = 0;
    // The event's button number (0 left, 1 right, 2 middle, 3 and up side buttons); absent only
    // in a button carried over from the older single-button settings, which matches any number.
    std::optional<std::int64_t> buttonNumber;
    std::int64_t debounceTimeMs = Config::defaultDebounceTimeMs;

    // "<type>-<number>", with -1 for an absent number; ignores the delay.
    std::string id() const;
    platform::EventType eventType() const { return static_cast<platform::EventType>(typeRaw); }
    std::string buttonName() const;
    std::string_view iconName() const;

    // All three fields: the same identifier with another delay is another value.
    bool operator==(const TargetButton&) const = default;

    json::Json toJson() const;
    static TargetButton fromJson(const json::Json& value);
};

}  // namespace clikora
