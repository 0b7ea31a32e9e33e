#include "settings/ScrollZoomShortcutModifier.h"

namespace clikora {

std::string_view title(ScrollZoomShortcutModifier modifier) {
    switch (modifier) {
        case ScrollZoomShortcutModifier::command:
            return "Cmd";
        case ScrollZoomShortcutModifier::option:
            return "Option";
        case ScrollZoomShortcutModifier::control:
            return "Control";
        case ScrollZoomShortcutModifier::shift:
            return "Shift";
    }
    return {};
}

std::uint64_t flag(ScrollZoomShortcutModifier modifier) {
    switch (modifier) {
        case ScrollZoomShortcutModifier::command:
            return 0x100000;
        case ScrollZoomShortcutModifier::option:
            return 0x80000;
        case ScrollZoomShortcutModifier::control:
            return 0x40000;
        case ScrollZoomShortcutModifier::shift:
            return 0x20000;
    }
    return 0;
}

int sortOrder(ScrollZoomShortcutModifier modifier) {
    switch (modifier) {
        case ScrollZoomShortcutModifier::command:
            return 0;
        case ScrollZoomShortcutModifier::option:
            return 1;
        case ScrollZoomShortcutModifier::control:
            return 2;
        case ScrollZoomShortcutModifier::shift:
            return 3;
    }
    return 4;
}

ScrollZoomShortcutModifier firstBySortOrder(const ScrollZoomShortcutModifierSet& set,
                                            ScrollZoomShortcutModifier fallback) {
    if (set.empty()) return fallback;
    auto best = *set.begin();
    for (auto modifier : set) {
        if (sortOrder(modifier) < sortOrder(best)) best = modifier;
    }
    return best;
}

json::Json encodeModifierSet(const ScrollZoomShortcutModifierSet& set) {
    json::Json array = json::Json::array();
    for (auto modifier : set) array.push_back(std::string(rawValue(modifier)));
    return array;
}

ScrollZoomShortcutModifierSet decodeModifierSet(const json::Json& value) {
    if (!value.is_array()) throw json::DecodeError("expected an array");
    ScrollZoomShortcutModifierSet set;
    for (const auto& element : value) {
        set.insert(json::decodeEnum<ScrollZoomShortcutModifier>(element));
    }
    return set;
}

}  // namespace clikora
