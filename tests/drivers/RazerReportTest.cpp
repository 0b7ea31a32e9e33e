// Razer's 90-byte frames and the decoding of replies, against bytes written out by hand.
#include "drivers/razer/RazerReport.h"

#include <gtest/gtest.h>

#include "drivers/RazerTestSupport.h"

namespace clikora::razer {
namespace {

using test::frame;
using test::sealed;

platform::Bytes bytes(const Report& report) {
    return {report.begin(), report.end()};
}

Report report(const platform::Bytes& bytes) {
    Report out{};
    std::copy_n(bytes.begin(), kReportSize, out.begin());
    return out;
}

TEST(RazerReport, RequestFramesByteForByte) {
    // Battery query under 0x1F: checksum 0x02 ^ 0x07 ^ 0x80.
    auto battery = frame("00 1F 00 00 00 02 07 80");
    battery[88] = 0x85;
    EXPECT_EQ(bytes(request(0x1F, batteryQuery())), battery);
    // Stage table 400/800/1600 with 800 active.
    const auto table = stageTableSetting(800, {400, 800, 1600});
    ASSERT_TRUE(table);
    auto expected = frame(
        "00 3F 00 00 00 26 04 06 01 02 03"
        " 00 01 90 01 90 00 00  01 03 20 03 20 00 00  02 06 40 06 40 00 00");
    expected[88] = 0x26 ^ 0x04 ^ 0x06 ^ 0x01 ^ 0x02 ^ 0x03 ^ 0x01 ^ 0x90 ^ 0x01 ^ 0x90 ^ 0x01 ^
                   0x03 ^ 0x20 ^ 0x03 ^ 0x20 ^ 0x02 ^ 0x06 ^ 0x40 ^ 0x06 ^ 0x40;
    EXPECT_EQ(bytes(request(0x3F, stageTableWrite(*table))), expected);

    Command asymmetric{0x07, 0x04, 0x05, {0x01, 0x12, 0x34, 0x56, 0x78}, true};
    auto swapped = asymmetric;
    swapped.arguments = {0x01, 0x34, 0x12, 0x78, 0x56};
    const auto a = request(0xFF, asymmetric), b = request(0xFF, swapped);
    // Swapped bytes keep the checksum: only a whole-frame comparison catches them.
    EXPECT_EQ(a[88], b[88]);
    auto expectedA = frame("00 FF 00 00 00 07 04 05 01 12 34 56 78");
    expectedA[88] = 0x07 ^ 0x04 ^ 0x05 ^ 0x01 ^ 0x12 ^ 0x34 ^ 0x56 ^ 0x78;
    EXPECT_EQ(bytes(a), expectedA);
    EXPECT_NE(bytes(a), bytes(b));
}

TEST(RazerReport, ArgumentsPastTheEightiethAreDroppedAndUncounted) {
    Command longCommand{0x26, 0x04, 0x06, std::vector<std::uint8_t>(85, 0x11), true};
    longCommand.arguments[79] = 0x5A;
    longCommand.arguments[80] = 0xEE;
    const auto sent = request(0x1F, longCommand);
    EXPECT_EQ(sent[87], 0x5A);
    EXPECT_EQ(sent[88], 0x26 ^ 0x04 ^ 0x06 ^ 0x5A ^ 0x11);  // 79 x 0x11 is one 0x11
    EXPECT_EQ(sent[89], 0x00);
}

struct AcceptanceCase {
    const char* name;
    std::function<void(platform::Bytes&)> change;
    bool matchesDataSize;
    bool accepted;
};

class RazerAcceptance : public ::testing::TestWithParam<AcceptanceCase> {};

TEST_P(RazerAcceptance, OfAReplyToTheDPIQuery) {
    auto reply = frame("02 1F 00 00 00 07 04 85 00 03 20 02 58");
    GetParam().change(reply);
    reply = sealed(reply);
    if (std::string(GetParam().name) == "badChecksum") reply[88] ^= 0x10;
    if (std::string(GetParam().name) == "short") reply.resize(89);
    auto command = currentDPIQuery();
    command.matchesDataSize = GetParam().matchesDataSize;
    EXPECT_EQ(accepts(reply, 0x1F, command), GetParam().accepted);
}

const auto nothing = [](platform::Bytes&) {};
INSTANTIATE_TEST_SUITE_P(
    Cases, RazerAcceptance,
    ::testing::Values(AcceptanceCase{"success", nothing, true, true},
                      AcceptanceCase{"busy", [](auto& r) { r[0] = 0x01; }, true, true},
                      AcceptanceCase{"fresh", [](auto& r) { r[0] = 0x00; }, true, false},
                      AcceptanceCase{"failed", [](auto& r) { r[0] = 0x03; }, true, false},
                      AcceptanceCase{"timedOut", [](auto& r) { r[0] = 0x04; }, true, false},
                      AcceptanceCase{"unsupported", [](auto& r) { r[0] = 0x05; }, true, false},
                      AcceptanceCase{"otherTransaction", [](auto& r) { r[1] = 0x3F; }, true, false},
                      AcceptanceCase{"otherSizeMatched", [](auto& r) { r[5] = 0x08; }, true, false},
                      AcceptanceCase{"otherSizeUnmatched", [](auto& r) { r[5] = 0x08; }, false,
                                     true},
                      AcceptanceCase{"otherClass", [](auto& r) { r[6] = 0x05; }, true, false},
                      AcceptanceCase{"otherCommand", [](auto& r) { r[7] = 0x05; }, true, false},
                      AcceptanceCase{"badChecksum", nothing, true, false},
                      AcceptanceCase{"short", nothing, true, false},
                      // Bytes outside the checksum are not looked at.
                      AcceptanceCase{"lastByte", [](auto& r) { r[89] = 0x77; }, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RazerReport, BatteryLevels) {
    for (auto [raw, percent] : std::vector<std::pair<std::uint8_t, std::int64_t>>{
             {0xFF, 100}, {0x80, 50}, {0x01, 0}, {0x02, 1}, {0x00, 0}}) {
        auto reply = frame("02 1F 00 00 00 02 07 80 00");
        reply[9] = raw;
        EXPECT_EQ(batteryPercent(report(reply)), percent) << int(raw);
    }
}

TEST(RazerReport, CurrentDPIReadsXBigEndian) {
    EXPECT_EQ(currentDPI(report(frame("02 1F 00 00 00 07 04 85 00 03 20 01 90"))), 800);
    EXPECT_EQ(currentDPI(report(frame("02 1F 00 00 00 07 04 85 00 12 34 56 78"))), 0x1234);
    EXPECT_EQ(currentDPI(report(frame("02 1F 00 00 00 07 04 85 00 00 00 03 20"))), std::nullopt);
}

struct StagesCase {
    const char* name;
    const char* arguments;  // from byte 8
    DPIStages expected;
};

class RazerStages : public ::testing::TestWithParam<StagesCase> {};

TEST_P(RazerStages, Decode) {
    const auto reply =
        report(frame(std::string("02 1F 00 00 00 26 04 86 ") + GetParam().arguments));
    EXPECT_EQ(dpiStages(reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RazerStages,
    ::testing::Values(
        // X is read, Y (different here) is not.
        StagesCase{"threeStages",
                   "01 02 03  00 01 90 01 F4 00 00  01 03 20 04 B0 00 00  02 06 40 07 08 00 00",
                   {800, {400, 800, 1600}}},
        StagesCase{"noActive",
                   "01 00 02  01 01 90 01 90 00 00  02 03 20 03 20 00 00",
                   {std::nullopt, {400, 800}}},
        StagesCase{"activeBeyondList",
                   "01 03 02  01 01 90 01 90 00 00  02 03 20 03 20 00 00",
                   {std::nullopt, {400, 800}}},
        // The active stage counts in the collected list, after a skipped stage of 0 DPI.
        StagesCase{"zeroAndRepeatSkipped",
                   "01 02 04  01 00 00 00 00 00 00  02 01 90 01 90 00 00  03 01 90 01 90 00 00"
                   "  04 0C 80 0C 80 00 00",
                   {3200, {400, 3200}}},
        StagesCase{"sevenAnnouncedFiveRead",
                   "01 01 07  01 00 64 00 64 00 00  02 00 C8 00 C8 00 00  03 01 2C 01 2C 00 00"
                   "  04 01 90 01 90 00 00  05 01 F4 01 F4 00 00  06 02 58 02 58 00 00",
                   {100, {100, 200, 300, 400, 500}}},
        StagesCase{"empty", "01 01 00", {std::nullopt, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RazerReport, StageTableSettingRefusesWhatItCannotCarry) {
    EXPECT_FALSE(stageTableSetting(900, {400, 800}));
    EXPECT_FALSE(stageTableSetting(800, {400, 800, 70000}));
    EXPECT_FALSE(stageTableSetting(800, {-1, 800}));
    std::vector<std::int64_t> many;
    for (std::int64_t dpi = 100; many.size() < 256; dpi += 100) many.push_back(dpi);
    EXPECT_FALSE(stageTableSetting(800, many));
    many.pop_back();
    const auto table = stageTableSetting(800, many);
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[1], 8);
    EXPECT_EQ((*table)[2], 255);
    EXPECT_EQ((*table)[3 + 7 * 254], 254);
    // Repeated DPIs: the first one is the active stage.
    EXPECT_EQ((*stageTableSetting(800, {800, 400, 800}))[1], 1);
}

TEST(RazerReport, PollingTables) {
    struct Row {
        std::uint8_t raw;
        std::optional<std::int64_t> legacy, extended;
    };
    for (const auto& row : std::vector<Row>{{0x01, 1000, 8000},
                                            {0x02, 500, 4000},
                                            {0x04, std::nullopt, 2000},
                                            {0x08, 125, 1000},
                                            {0x10, std::nullopt, 500},
                                            {0x20, std::nullopt, 250},
                                            {0x40, std::nullopt, 125},
                                            {0x03, std::nullopt, std::nullopt},
                                            {0x00, std::nullopt, std::nullopt}}) {
        EXPECT_EQ(legacyPollingRate(row.raw), row.legacy) << int(row.raw);
        EXPECT_EQ(extendedPollingRate(row.raw), row.extended) << int(row.raw);
        if (row.legacy) {
            EXPECT_EQ(legacyPollingRaw(*row.legacy), row.raw);
        }
        if (row.extended) {
            EXPECT_EQ(extendedPollingRaw(*row.extended), row.raw);
        }
    }
    EXPECT_EQ(legacyPollingRaw(250), std::nullopt);
    EXPECT_EQ(extendedPollingOptions(),
              (std::vector<std::int64_t>{125, 500, 1000, 2000, 4000, 8000}));
    EXPECT_EQ(legacyPollingOptions(), (std::vector<std::int64_t>{125, 500, 1000}));

    EXPECT_EQ(extendedRaw(report(frame("02 1F 00 00 00 02 00 C0 00 08"))), 0x08);
    EXPECT_EQ(extendedRaw(report(frame("02 1F 00 00 00 02 00 C0 20 00"))), 0x20);
    EXPECT_EQ(extendedRaw(report(frame("02 1F 00 00 00 02 00 C0 40 03"))), 0x40);
    EXPECT_EQ(extendedRaw(report(frame("02 1F 00 00 00 02 00 C0 00 03"))), std::nullopt);
}

TEST(RazerReport, Labels) {
    EXPECT_EQ(label(0x07, 0x80), "class 0x07 id 0x80");
    EXPECT_EQ(label(0x00, 0xC0), "class 0x00 id 0xC0");
}

}  // namespace
}  // namespace clikora::razer
