#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace clikora {

// Double to integer without undefined behaviour: truncates toward zero, saturates at the
// limits, and reads NaN as 0. Stored custom values can be anything.
inline std::int64_t saturatingInt64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Rounds half away from zero, then saturates.
inline std::int64_t roundedInt64(double value) {
    return saturatingInt64(std::round(value));
}

// The high and low bytes of a 16-bit field, as protocols put it on the wire.
inline std::uint8_t highByte(std::int64_t value) {
    return std::uint8_t((value >> 8) & 0xFF);
}
inline std::uint8_t lowByte(std::int64_t value) {
    return std::uint8_t(value & 0xFF);
}

// The shortest decimal text that reads back as the same double ("0.017", "50", "1e+300").
std::string formatDouble(double value);

}  // namespace clikora
