#include "support/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace clikora {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ConversionCase {
    double input;
    std::int64_t truncated;
    std::int64_t rounded;
};

TEST(Numeric, DoubleToIntegerSaturatesAndReadsNaNAsZero) {
    const ConversionCase cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {1.9, 1, 2},
        {-1.9, -1, -2},
        {2.5, 2, 3},
        {-2.5, -2, -3},
        {0.49999999999999994, 0, 0},
        {1e15 + 0.5, 1'000'000'000'000'000, 1'000'000'000'000'001},
        // The largest double below 2^63 converts exactly.
        {9223372036854774784.0, 9223372036854774784, 9223372036854774784},
        {9223372036854775808.0, kMax, kMax},   // 2^63
        {-9223372036854775808.0, kMin, kMin},  // -2^63 is representable
        {-9223372036854777856.0, kMin, kMin},  // next double below -2^63
        {1e300, kMax, kMax},
        {-1e300, kMin, kMin},
        {kInf, kMax, kMax},
        {-kInf, kMin, kMin},
        {std::nan(""), 0, 0},
        {-std::nan(""), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturatingInt64(c.input), c.truncated) << c.input;
        EXPECT_EQ(roundedInt64(c.input), c.rounded) << c.input;
    }
}

TEST(Numeric, FormatDoubleIsShortestRoundTrip) {
    const std::pair<double, const char*> cases[] = {
        {0.017, "0.017"},
        {50.0, "50"},
        {-2.5, "-2.5"},
        {1e300, "1e+300"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatDouble(value), text);
}

}  // namespace
}  // namespace clikora
