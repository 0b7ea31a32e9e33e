#include "drivers/bluetooth/RazerBluetoothProtocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace clikora {
namespace {

using platform::Bytes;
namespace P = RazerBluetoothProtocol;

TEST(RazerBluetoothProtocol, RequestHeadersAreTheVendorsEightBytes) {
    EXPECT_EQ(P::requestHeader(0x31, 0, P::batteryCommand),
              (Bytes{0x31, 0x00, 0x00, 0x00, 0x05, 0x81, 0x00, 0x01}));
    EXPECT_EQ(P::requestHeader(0x07, 0, P::stageReadCommand),
              (Bytes{0x07, 0x00, 0x00, 0x00, 0x0B, 0x84, 0x01, 0x00}));
    EXPECT_EQ(P::requestHeader(0xFF, 0x26, P::stageWriteCommand),
              (Bytes{0xFF, 0x26, 0x00, 0x00, 0x0B, 0x04, 0x01, 0x00}));
}

TEST(RazerBluetoothProtocol, PayloadIsWrittenInChunksOfTwentyBytes) {
    Bytes payload(38);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = std::uint8_t(i);
    const auto chunks = P::payloadChunks(payload);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], Bytes(payload.begin(), payload.begin() + 20));
    EXPECT_EQ(chunks[1], Bytes(payload.begin() + 20, payload.end()));
    EXPECT_TRUE(P::payloadChunks({}).empty());
    EXPECT_EQ(P::payloadChunks(Bytes(40, 1)).size(), 2u);
}

Bytes counting(std::size_t count, std::uint8_t from) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(from + i);
    return bytes;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct AssemblyCase {
    std::string name;
    std::vector<Bytes> frames;
    std::optional<Bytes> expected;
};

class ReplyAssembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(ReplyAssembly, JoinsTheReplyToTheActiveRequest) {
    EXPECT_EQ(P::replyPayload(GetParam().frames, 0x42), GetParam().expected);
}

const Bytes kHeader38{0x42, 38, 0, 0, 0, 0, 0, 0x02};

INSTANTIATE_TEST_SUITE_P(
    Frames, ReplyAssembly,
    ::testing::Values(
        AssemblyCase{"split", {kHeader38, counting(20, 1), counting(18, 21)}, counting(38, 1)},
        AssemblyCase{"oneFrame", {concat(kHeader38, counting(38, 1))}, counting(38, 1)},
        AssemblyCase{"oneFrameLonger", {concat(kHeader38, counting(40, 1))}, counting(38, 1)},
        AssemblyCase{"headerOwnBytesIgnoredWhenContinued",
                     {concat(kHeader38, Bytes(5, 0xEE)), counting(20, 1), counting(18, 21)},
                     counting(38, 1)},
        AssemblyCase{"emptyFramesSkipped",
                     {kHeader38, {}, counting(20, 1), {}, counting(18, 21)},
                     counting(38, 1)},
        AssemblyCase{
            "otherIdAndUnknownStatusBefore",
            {Bytes{0x41, 1, 0, 0, 0, 0, 0, 0x02, 9}, Bytes{0x42, 1, 0, 0, 0, 0, 0, 0x01, 9},
             Bytes{0x42, 1, 0, 0, 0}, Bytes{0x42, 1, 0, 0, 0, 0, 0, 0x02, 0x55}},
            Bytes{0x55}},
        AssemblyCase{"tooFewBytes", {kHeader38, counting(20, 1)}, std::nullopt},
        AssemblyCase{"tooFewInOneFrame", {concat(kHeader38, counting(37, 1))}, std::nullopt},
        AssemblyCase{"statusThree", {Bytes{0x42, 1, 0, 0, 0, 0, 0, 0x03, 9}}, std::nullopt},
        AssemblyCase{"statusFive", {Bytes{0x42, 1, 0, 0, 0, 0, 0, 0x05, 9}}, std::nullopt},
        AssemblyCase{
            "refusalBeforeAnswerWins",
            {Bytes{0x42, 1, 0, 0, 0, 0, 0, 0x03, 9}, Bytes{0x42, 1, 0, 0, 0, 0, 0, 0x02, 9}},
            std::nullopt},
        AssemblyCase{"lengthZero", {Bytes{0x42, 0, 0, 0, 0, 0, 0, 0x02}}, Bytes{}},
        AssemblyCase{"noHeader", {counting(20, 1)}, std::nullopt},
        AssemblyCase{"nothing", {}, std::nullopt},
        // A repeated frame is taken as more payload: the bytes after the header are not what
        // the mouse meant, which stage validation then has to catch.
        AssemblyCase{
            "repeatedHeader",
            {Bytes{0x42, 2, 0, 0, 0, 0, 0, 0x02}, Bytes{0x42, 2, 0, 0, 0, 0, 0, 0x02}, Bytes{7, 8}},
            Bytes{0x42, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(RazerBluetoothProtocol, BatteryAbove100IsAFractionOf255) {
    const std::vector<std::pair<int, std::int64_t>> cases{
        {0, 0}, {55, 55}, {100, 100}, {101, 40}, {128, 50}, {200, 78}, {255, 100}};
    for (const auto& [byte, percent] : cases) {
        EXPECT_EQ(P::batteryPercent(std::uint8_t(byte)), percent) << byte;
    }
    for (int byte = 0; byte <= 255; ++byte) {
        const auto percent = P::batteryPercent(std::uint8_t(byte));
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
}

Bytes entry(std::uint8_t id, std::uint16_t dpi) {
    const auto low = std::uint8_t(dpi & 0xFF), high = std::uint8_t(dpi >> 8);
    return {id, low, high, low, high, 0x00, 0x00};
}

Bytes table(std::uint8_t active, std::uint8_t count,
            const std::vector<std::pair<std::uint8_t, std::uint16_t>>& stages) {
    Bytes bytes{active, count};
    for (const auto& [id, dpi] : stages) bytes = concat(bytes, entry(id, dpi));
    return bytes;
}

Bytes prefix(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

struct StageCase {
    std::string name;
    Bytes payload;
    std::optional<std::vector<std::int64_t>> values;
    std::int64_t activeIndex = 0;
};

class StageDecoding : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageDecoding, DecodesValidTablesOnly) {
    const auto stages = P::parseDPIStages(GetParam().payload);
    if (!GetParam().values) {
        EXPECT_FALSE(stages);
        return;
    }
    ASSERT_TRUE(stages);
    EXPECT_EQ(stages->values, *GetParam().values);
    EXPECT_EQ(stages->activeIndex, GetParam().activeIndex);
    EXPECT_EQ(stages->stageIDs.size(), stages->values.size());
    ASSERT_EQ(stages->entries.size(), stages->values.size());
    for (const auto& record : stages->entries) EXPECT_EQ(record.size(), 7u);
}

const std::vector<std::pair<std::uint8_t, std::uint16_t>> kThree{{1, 800}, {2, 1600}, {3, 3200}};
const std::vector<std::pair<std::uint8_t, std::uint16_t>> kSeven{
    {1, 400}, {2, 800}, {3, 1200}, {4, 1600}, {5, 2000}, {6, 2400}, {7, 2800}};

INSTANTIATE_TEST_SUITE_P(
    Tables, StageDecoding,
    ::testing::Values(
        StageCase{"threeByID", table(2, 3, kThree), std::vector<std::int64_t>{800, 1600, 3200}, 1},
        StageCase{"activeByPosition", table(2, 3, {{10, 800}, {20, 1600}, {30, 3200}}),
                  std::vector<std::int64_t>{800, 1600, 3200}, 1},
        StageCase{"activeBeyondIsLast", table(9, 3, kThree),
                  std::vector<std::int64_t>{800, 1600, 3200}, 2},
        StageCase{"activeZeroIsFirst", table(0, 3, kThree),
                  std::vector<std::int64_t>{800, 1600, 3200}, 0},
        StageCase{"countSevenTakesFive", table(1, 7, kSeven),
                  std::vector<std::int64_t>{400, 800, 1200, 1600, 2000}, 0},
        StageCase{"countZero", table(1, 0, kThree), std::nullopt},
        StageCase{"tooShort", Bytes{1, 1, 1, 0x20, 0x03, 0x20, 0x03, 0}, std::nullopt},
        StageCase{"dpi49", table(1, 3, {{1, 800}, {2, 49}, {3, 3200}}), std::nullopt},
        StageCase{"dpiAbove50000", table(1, 1, {{1, 50001}}), std::nullopt},
        StageCase{"limitsValid", table(1, 2, {{1, 50}, {2, 50000}}),
                  std::vector<std::int64_t>{50, 50000}, 0},
        StageCase{"shortPayloadStopsEarly", prefix(table(1, 5, kSeven), 23),
                  std::vector<std::int64_t>{400, 800, 1200}, 0},
        StageCase{"lastTwoBytesMissing",
                  Bytes{1, 2, 1, 0x20, 0x03, 0x20, 0x03, 0, 0, 2, 0x40, 0x06, 0x40, 0x06},
                  std::vector<std::int64_t>{800, 1600}, 0},
        StageCase{"emptyPayload", Bytes{}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(RazerBluetoothProtocol, ShortEntryIsCompletedWithZeros) {
    const auto stages =
        P::parseDPIStages(Bytes{1, 2, 1, 0x20, 0x03, 0x20, 0x03, 0, 0, 2, 0x40, 0x06, 0x40, 0x06});
    ASSERT_TRUE(stages);
    EXPECT_EQ(stages->entries[1], (Bytes{2, 0x40, 0x06, 0x40, 0x06, 0x00, 0x00}));
    EXPECT_EQ(stages->stageIDs, (std::vector<std::uint8_t>{1, 2}));
}

TEST(RazerBluetoothProtocol, StageWriteSelectsTheStageAndFillsTheTable) {
    const auto stages = P::parseDPIStages(table(1, 3, kThree));
    ASSERT_TRUE(stages);
    const auto payload = P::stageWritePayload(*stages, 3200);
    ASSERT_TRUE(payload);
    Bytes expected{0x03, 0x03};
    expected = concat(expected, entry(1, 800));
    expected = concat(expected, entry(2, 1600));
    expected = concat(expected, entry(3, 3200));
    expected = concat(expected, {0x04, 0x80, 0x0C, 0x80, 0x0C, 0x00, 0x00});
    expected = concat(expected, {0x05, 0x80, 0x0C, 0x80, 0x0C, 0x00, 0x03});
    expected.push_back(0x00);
    EXPECT_EQ(*payload, expected);
    EXPECT_EQ(payload->size(), 38u);
    EXPECT_FALSE(P::stageWritePayload(*stages, 1000));
}

TEST(RazerBluetoothProtocol, StageWriteWithARepeatedDpiSelectsTheFirst) {
    const auto stages = P::parseDPIStages(table(3, 3, {{4, 800}, {5, 1600}, {6, 1600}}));
    ASSERT_TRUE(stages);
    const auto payload = P::stageWritePayload(*stages, 1600);
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)[0], 5);
    EXPECT_EQ((*payload)[1], 3);
}

}  // namespace
}  // namespace clikora
