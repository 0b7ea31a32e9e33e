#include "devices/CatalogHex.h"

#include <gtest/gtest.h>

#include <limits>

#include "devices/HIDMatchDefinition.h"

namespace clikora {
namespace {

using Text = std::optional<std::string>;

struct HexCase {
    Text text;
    std::optional<std::int64_t> wide;
    std::optional<std::uint8_t> byte;
};

class CatalogHexReaders : public ::testing::TestWithParam<HexCase> {};

TEST_P(CatalogHexReaders, ReadEachTextAsTheRulesSay) {
    const auto& c = GetParam();
    EXPECT_EQ(HIDMatchDefinition::hexValue(c.text), c.wide);
    EXPECT_EQ(catalogHexByte(c.text), c.byte);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CatalogHexReaders,
    ::testing::Values(
        HexCase{std::nullopt, std::nullopt, std::nullopt}, HexCase{"0x1a2b", 6699, std::nullopt},
        HexCase{"1a2b", 6699, std::nullopt}, HexCase{"1A2B", 6699, std::nullopt},
        // Only the lower-case prefix is dropped, wherever it stands.
        HexCase{"0X1A2B", std::nullopt, std::nullopt}, HexCase{"1a0x2b", 6699, std::nullopt},
        HexCase{"0x0x1f", 31, 31},
        // One pass from the left: "00xx" leaves "0x" behind.
        HexCase{"00xx", std::nullopt, std::nullopt}, HexCase{" 1a2b", std::nullopt, std::nullopt},
        HexCase{"1a2b ", std::nullopt, std::nullopt}, HexCase{"", std::nullopt, std::nullopt},
        HexCase{"0x", std::nullopt, std::nullopt}, HexCase{"+", std::nullopt, std::nullopt},
        HexCase{"-", std::nullopt, std::nullopt}, HexCase{"zz", std::nullopt, std::nullopt},
        HexCase{"0x1f", 31, 31}, HexCase{"0xff", 255, 255}, HexCase{"0x1ff", 511, std::nullopt},
        HexCase{"+1f", 31, 31}, HexCase{"-1", -1, std::nullopt}, HexCase{"-0", 0, 0},
        HexCase{"7fffffffffffffff", std::numeric_limits<std::int64_t>::max(), std::nullopt},
        HexCase{"-8000000000000000", std::numeric_limits<std::int64_t>::min(), std::nullopt},
        HexCase{"8000000000000000", std::nullopt, std::nullopt},
        HexCase{"00000000000000000000000000ff", 255, 255},
        HexCase{"fffffffffffffffffff", std::nullopt, std::nullopt}));

TEST(CatalogFeatureSet, SkipsWhatDoesNotReadAndCollapsesDuplicates) {
    EXPECT_EQ(catalogFeatureSet(std::vector<std::string>{"0x1B04", "1b04", "zz", "0X10"}),
              (std::set<std::uint16_t>{0x1B04}));
    EXPECT_EQ(catalogFeatureSet(std::vector<std::string>{"ffff", "10000", "-1", "0"}),
              (std::set<std::uint16_t>{0, 0xFFFF}));
    EXPECT_TRUE(catalogFeatureSet(std::nullopt).empty());
    EXPECT_TRUE(catalogFeatureSet(std::vector<std::string>{}).empty());
}

}  // namespace
}  // namespace clikora
