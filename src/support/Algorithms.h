#pragma once

#include <algorithm>
#include <iterator>

namespace clikora {

// Whether `range` holds an element equal to `value`.
template <class Range, class Value>
bool contains(const Range& range, const Value& value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

}  // namespace clikora
