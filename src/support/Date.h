#pragma once

#include <compare>

namespace clikora {

// A point in time as seconds since 1 January 2001, the stored form of dates.
struct Date {
    double timeIntervalSinceReferenceDate = 0;
    auto operator<=>(const Date&) const = default;
};

}  // namespace clikora
