#pragma once

#include <string_view>

#include "support/RawEnum.h"

// The three preset enumerations: each maps a preset to a number of Config; "custom" answers the
// medium number, and the settings store uses the profile's companion custom number instead.
namespace clikora {

enum class CmdScrollZoomSpeed { low, medium, high, custom };
enum class SmoothScrollSpeed { low, medium, high, custom };
enum class SmoothScrollSmoothness { low, medium, high, custom };

template <class E>
constexpr RawTable<E, 4> presetRawTable() {
    return {{{E::low, "low"}, {E::medium, "medium"}, {E::high, "high"}, {E::custom, "custom"}}};
}
constexpr auto rawTable(CmdScrollZoomSpeed) {
    return presetRawTable<CmdScrollZoomSpeed>();
}
constexpr auto rawTable(SmoothScrollSpeed) {
    return presetRawTable<SmoothScrollSpeed>();
}
constexpr auto rawTable(SmoothScrollSmoothness) {
    return presetRawTable<SmoothScrollSmoothness>();
}

std::string_view title(CmdScrollZoomSpeed preset);
std::string_view title(SmoothScrollSpeed preset);
std::string_view title(SmoothScrollSmoothness preset);

// Magnification per unit of vertical scroll delta.
double sensitivity(CmdScrollZoomSpeed preset);
// The user-facing speed number.
double speed(SmoothScrollSpeed preset);
// Fraction of the remaining distance per frame: "high" is the smallest.
double sensitivity(SmoothScrollSmoothness preset);

}  // namespace clikora
