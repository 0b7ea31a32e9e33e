// The SteelSeries frames and reply decoding of each protocol version, byte for byte.
#include <gtest/gtest.h>

#include "SteelSeriesTestSupport.h"
#include "drivers/RetryState.h"
#include "drivers/steelseries/SteelSeriesProtocol.h"

namespace clikora {
namespace {

using testing::frameOf;
using Options = std::vector<std::int64_t>;

const SteelSeriesProtocol& v(std::int64_t version) {
    return *SteelSeriesProtocol::forVersion(version);
}

TEST(SteelSeriesProtocol, OnlyVersionsOneToThreeHaveCommands) {
    for (std::int64_t version : {0, 4, 5, -1}) {
        EXPECT_EQ(SteelSeriesProtocol::forVersion(version), nullptr) << version;
    }
    EXPECT_EQ(v(1).frame(v(1).handshakeCommand()), frameOf(32, "00 10"));
    EXPECT_EQ(v(2).frame(v(2).handshakeCommand()), frameOf(64, "00 90"));
    EXPECT_EQ(v(3).frame(v(3).handshakeCommand()), frameOf(64, "00 10"));
    EXPECT_FALSE(v(1).settingsCommand());
    EXPECT_EQ(v(2).settingsCommand(), 0x92);
    EXPECT_EQ(v(3).settingsCommand(), 0x16);
    EXPECT_EQ(v(1).saveFrame(), frameOf(32, "00 09"));
    EXPECT_EQ(v(2).saveFrame(), frameOf(64, "00 59"));
    EXPECT_EQ(v(3).saveFrame(), frameOf(64, "00 09"));
}

struct DpiCase {
    std::string name;
    std::int64_t version;
    std::int64_t stage;
    std::int64_t dpi;
    std::optional<std::int64_t> step;
    Options options;
    std::optional<platform::Bytes> frame;
};

class SteelSeriesDpiFrames : public ::testing::TestWithParam<DpiCase> {};

TEST_P(SteelSeriesDpiFrames, CarryTheStageAndTheCode) {
    const auto& c = GetParam();
    EXPECT_EQ(v(c.version).dpiFrame(c.stage, c.dpi, c.step, c.options), c.frame);
}

const Options kKinzu{400, 800, 1600, 3200};

Options longList() {
    Options list;
    for (std::int64_t dpi = 10; dpi <= 3000; dpi += 10) list.push_back(dpi);
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SteelSeriesDpiFrames,
    ::testing::Values(
        DpiCase{"v2Stage0", 2, 0, 1600, 100, {}, frameOf(64, "00 53 00 01 0F 00 00 42")},
        DpiCase{"v3Stage1", 3, 1, 800, 100, {}, frameOf(64, "00 03 00 02 07 00 42")},
        DpiCase{"v1List800", 1, 0, 800, std::nullopt, kKinzu, frameOf(32, "00 03 01 03")},
        DpiCase{"v1ListLast", 1, 0, 3200, std::nullopt, kKinzu, frameOf(32, "00 03 01 01")},
        DpiCase{"v1ListFirst", 1, 1, 400, std::nullopt, kKinzu, frameOf(32, "00 03 02 04")},
        DpiCase{"v1ListMissing", 1, 0, 500, std::nullopt, kKinzu, std::nullopt},
        DpiCase{"v1Step", 1, 0, 1600, 100, {}, frameOf(32, "00 03 01 0F")},
        DpiCase{"v1Step100", 1, 0, 100, 100, {}, frameOf(32, "00 03 01 00")},
        DpiCase{"v2Top", 2, 0, 25600, 100, {}, frameOf(64, "00 53 00 01 FF 00 00 42")},
        DpiCase{"v1TooHigh", 1, 0, 25700, 100, {}, std::nullopt},
        DpiCase{"belowOneStep", 2, 0, 50, 100, {}, std::nullopt},
        DpiCase{"v1CodeTruncates", 1, 0, 149, 50, {}, frameOf(32, "00 03 01 01")},
        DpiCase{"v2NoStep", 2, 0, 800, std::nullopt, kKinzu, std::nullopt},
        DpiCase{"v3NoStep", 3, 0, 800, std::nullopt, kKinzu, std::nullopt},
        DpiCase{"v1LongListHead", 1, 0, 10, std::nullopt, longList(), std::nullopt},
        DpiCase{"v1LongListTail", 1, 0, 3000, std::nullopt, longList(), frameOf(32, "00 03 01 01")},
        // A catalog step of zero or below would divide by zero or turn the scale over.
        DpiCase{"zeroStep", 2, 0, 800, 0, {}, std::nullopt},
        DpiCase{"negativeStep", 1, 0, 800, -100, {}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct RateCase {
    std::int64_t hz;
    std::optional<platform::Bytes> v1, v2, v3;
};

TEST(SteelSeriesProtocol, PollingRateFramesCodeTheRateOrItsInterval) {
    const std::vector<RateCase> cases{
        {1000, frameOf(32, "00 04 00 01"), frameOf(64, "00 54 00 01"), frameOf(64, "00 04 00 01")},
        {500, frameOf(32, "00 04 00 02"), frameOf(64, "00 54 00 02"), frameOf(64, "00 04 00 02")},
        {250, frameOf(32, "00 04 00 03"), frameOf(64, "00 54 00 04"), frameOf(64, "00 04 00 04")},
        {125, frameOf(32, "00 04 00 04"), frameOf(64, "00 54 00 08"), frameOf(64, "00 04 00 08")},
        {200, std::nullopt, frameOf(64, "00 54 00 05"), frameOf(64, "00 04 00 05")},
        {8, std::nullopt, frameOf(64, "00 54 00 7D"), frameOf(64, "00 04 00 7D")},
        {300, std::nullopt, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt, std::nullopt},
        {-1000, std::nullopt, std::nullopt, std::nullopt},
        // Their intervals (1000 and 500 ms) do not fit the byte.
        {1, std::nullopt, std::nullopt, std::nullopt},
        {2, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v(1).pollingRateFrame(c.hz), c.v1) << c.hz;
        EXPECT_EQ(v(2).pollingRateFrame(c.hz), c.v2) << c.hz;
        EXPECT_EQ(v(3).pollingRateFrame(c.hz), c.v3) << c.hz;
    }
}

struct DecodeCase {
    std::string name;
    std::int64_t version;
    platform::Bytes reply;
    std::optional<SteelSeriesSettings> settings;
};

class SteelSeriesSettingsReplies : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SteelSeriesSettingsReplies, DecodeTheActiveStageAndItsDpi) {
    const auto& c = GetParam();
    EXPECT_EQ(v(c.version).decodeSettings(c.reply), c.settings);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SteelSeriesSettingsReplies,
    ::testing::Values(
        DecodeCase{"v2Stage2", 2, frameOf(64, "00 02 07 00 0F"), SteelSeriesSettings{1, 1600}},
        DecodeCase{"v2Stage0", 2, frameOf(64, "00 00 07 00 0F"), SteelSeriesSettings{0, 800}},
        DecodeCase{"v2Stage1", 2, frameOf(64, "00 01 00 00 0F"), SteelSeriesSettings{0, 100}},
        DecodeCase{"v2Stage9", 2, frameOf(64, "00 09 07 00 0F"), SteelSeriesSettings{1, 1600}},
        DecodeCase{"v2TopCode", 2, frameOf(32, "00 01 FF"), SteelSeriesSettings{0, 25600}},
        DecodeCase{"v2NoCodeByte", 2, frameOf(0, "00 02 07 00"), SteelSeriesSettings{1, {}}},
        DecodeCase{"v2TooShort", 2, frameOf(0, "00"), std::nullopt},
        DecodeCase{"v3Stage1", 3, frameOf(64, "01 09 09"), SteelSeriesSettings{0, {}}},
        DecodeCase{"v3Stage0", 3, frameOf(64, "00"), SteelSeriesSettings{0, {}}},
        DecodeCase{"v3Stage2", 3, frameOf(64, "02"), SteelSeriesSettings{1, {}}},
        DecodeCase{"v3StageFF", 3, frameOf(64, "FF"), SteelSeriesSettings{1, {}}},
        DecodeCase{"v3Empty", 3, {}, std::nullopt},
        DecodeCase{"v1Unreadable", 1, frameOf(64, "00 02 07"), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(RetryState, BacksOffFiveTenTwentyFortyThenSixtySeconds) {
    RetryState state;
    EXPECT_TRUE(state.shouldAttempt(std::nullopt, 10, 0));
    EXPECT_FALSE(state.shouldAttempt(0, 10, 9.99));
    EXPECT_TRUE(state.shouldAttempt(0, 10, 10));
    double at = 100;
    for (double wait : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        state.recordFailure(at);
        // The interval no longer counts: only the back-off does.
        EXPECT_FALSE(state.shouldAttempt(std::nullopt, 0, at + wait - 0.001)) << wait;
        EXPECT_TRUE(state.shouldAttempt(at + wait, 1000, at + wait)) << wait;
        at += wait;
    }
    EXPECT_EQ(state.failureCount, 5);
    state.recordSuccess();
    EXPECT_EQ(state.failureCount, 0);
    EXPECT_FALSE(state.retryAfter);
    EXPECT_FALSE(state.shouldAttempt(at, 10, at + 5));
}

}  // namespace
}  // namespace clikora
