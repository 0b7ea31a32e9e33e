#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "support/JsonCoding.h"
#include "support/RawEnum.h"

namespace clikora {

// A modifier key that arms zoom or horizontal scrolling. Declared in sort order.
enum class ScrollZoomShortcutModifier { command, option, control, shift };

constexpr auto rawTable(ScrollZoomShortcutModifier) {
    return RawTable<ScrollZoomShortcutModifier, 4>{{
        {ScrollZoomShortcutModifier::command, "command"},
        {ScrollZoomShortcutModifier::option, "option"},
        {ScrollZoomShortcutModifier::control, "control"},
        {ScrollZoomShortcutModifier::shift, "shift"},
    }};
}

// Profiles keep a set per feature; the member with the lowest sort order is the one that counts.
using ScrollZoomShortcutModifierSet = std::set<ScrollZoomShortcutModifier>;

std::string_view title(ScrollZoomShortcutModifier modifier);
// The event-flag mask of the key.
std::uint64_t flag(ScrollZoomShortcutModifier modifier);
int sortOrder(ScrollZoomShortcutModifier modifier);

// The member with the lowest sort order, or `fallback` for an empty set.
ScrollZoomShortcutModifier firstBySortOrder(const ScrollZoomShortcutModifierSet& set,
                                            ScrollZoomShortcutModifier fallback);

// JSON: an array of raw texts in no particular order; a repeated text counts once.
json::Json encodeModifierSet(const ScrollZoomShortcutModifierSet& set);
ScrollZoomShortcutModifierSet decodeModifierSet(const json::Json& value);

}  // namespace clikora
