// The HID++ wire format: frames byte for byte, replies classified, lists and curves decoded.
#include "drivers/logitech/HidppCodec.h"

#include <gtest/gtest.h>

namespace clikora::hidpp {
namespace {

TEST(HidppCodec, RequestIsTwentyBytesWithFunctionAndSoftwareIdInByteThree) {
    EXPECT_EQ(
        request(0x01, 0x05, 2, {0xAA, 0xBB}),
        (Bytes{0x11, 0x01, 0x05, 0x26, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Bytes long17(17);
    for (std::size_t i = 0; i < long17.size(); ++i) long17[i] = std::uint8_t(i + 1);
    const auto frame = request(0xFF, 0x00, 1, long17);
    EXPECT_EQ(frame, (Bytes{0x11, 0xFF, 0x00, 0x16, 1,  2,  3,  4,  5,  6,
                            7,    8,    9,    10,   11, 12, 13, 14, 15, 16}));
    // Function numbers wider than a nibble are cut to the byte.
    EXPECT_EQ(request(0, 0, 0x1F, {})[3], 0xF6);
}

TEST(HidppCodec, SoftwareIdIsOneNoCommonLinuxProgramUses) {
    for (std::uint8_t taken : {0x0, 0x1, 0x2, 0x3, 0x7, 0x8, 0xA, 0xB, 0xD, 0xF}) {
        EXPECT_NE(kSoftwareID, taken);
    }
    EXPECT_LT(kSoftwareID, 0x10);
}

TEST(HidppCodec, InputReportsAreBroughtToTheLengthOfTheirId) {
    const Bytes nineteen(19, 0x33);
    Bytes withID = nineteen;
    withID.insert(withID.begin(), 0x11);
    Bytes twentyFive(25, 0x44);
    twentyFive[0] = 0x11;
    const struct {
        std::uint8_t id;
        Bytes delivered;
        Bytes queued;
    } cases[] = {
        {0x11, nineteen, withID},
        {0x11, withID, withID},
        {0x11, twentyFive, Bytes(twentyFive.begin(), twentyFive.begin() + 20)},
        {0x10, {1, 2, 3, 4, 5, 6, 7}, {0x10, 1, 2, 3, 4, 5, 6}},
        {0x10, {0xFF, 0x8F, 0, 0x16, 9, 0}, {0x10, 0xFF, 0x8F, 0, 0x16, 9, 0}},
        {0x20, {1, 2}, {0x20, 1, 2}},
        {0x20, {0x20, 2}, {0x20, 2}},
        {0x00, {5, 6}, {5, 6}},
        {0x02, {}, {0x02}},
        {0x11, {}, {}},
        {0x11, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedInputReport(c.id, c.delivered), c.queued) << int(c.id);
    }
}

TEST(HidppCodec, RepliesAreMatchedByDeviceFeatureAndWholeFunctionByte) {
    const std::uint8_t fn = functionByte(2);  // 0x26
    const struct {
        Bytes report;
        ReplyKind kind;
    } cases[] = {
        {{0x11, 0x01, 0x05, 0x26, 7}, ReplyKind::success},
        {{0x11, 0x00, 0x05, 0x26, 7}, ReplyKind::success},  // device 0 answers for any index
        {{0x10, 0x01, 0x05, 0x26, 7, 0, 0}, ReplyKind::success},
        {{0x11, 0x01, 0xFF, 0x05, 0x26, 0x02}, ReplyKind::error},
        {{0x10, 0x01, 0x8F, 0x05, 0x26, 0x09, 0}, ReplyKind::error},
        {{0x11, 0x02, 0x05, 0x26, 7}, ReplyKind::unrelated},  // another device
        {{0x11, 0x01, 0x06, 0x26, 7}, ReplyKind::unrelated},  // another feature
        {{0x11, 0x01, 0x05, 0x21, 7}, ReplyKind::unrelated},  // another program
        {{0x11, 0x01, 0x05, 0x20, 7}, ReplyKind::unrelated},  // an event
        {{0x11, 0x01, 0x05, 0x36, 7}, ReplyKind::unrelated},  // another function
        {{0x11, 0x01, 0xFF, 0x06, 0x26, 2}, ReplyKind::unrelated},
        {{0x11, 0x01, 0xFF, 0x05, 0x21, 2}, ReplyKind::unrelated},
        {{0x10, 0x01, 0x8F, 0x05, 0x36, 2}, ReplyKind::unrelated},
        {{0x11, 0x01, 0x05, 0x26}, ReplyKind::unrelated},  // shorter than five bytes
        {{}, ReplyKind::unrelated},
        {{0x02, 0x01, 0x05, 0x26, 0}, ReplyKind::success},  // the id byte is not looked at
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyReply(c.report, 0x01, 0x05, fn), c.kind)
            << ::testing::PrintToString(c.report);
    }
}

TEST(HidppCodec, ResultIsTheReplyAfterItsHeaderPaddedToSixteen) {
    Bytes reply(20, 0);
    reply[4] = 9;
    reply[19] = 8;
    auto result = replyResult(reply);
    ASSERT_EQ(result.size(), 16u);
    EXPECT_EQ(result[0], 9);
    EXPECT_EQ(result[15], 8);
    EXPECT_EQ(replyResult({0x10, 1, 2, 3, 4, 5, 6}),
              (Bytes{4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(replyResult(Bytes(64, 1)).size(), 60u);
}

std::vector<std::int64_t> steps(std::int64_t from, std::int64_t step, std::int64_t to) {
    std::vector<std::int64_t> values;
    for (auto v = from; v <= to; v += step) values.push_back(v);
    return values;
}

TEST(HidppCodec, DPIListsDecodeValuesAndRangesAndRejectMalformedOnes) {
    const struct {
        Bytes list;
        std::vector<std::int64_t> values;
    } cases[] = {
        {{0x01, 0x90, 0xE0, 0x64, 0x0C, 0x80, 0, 0}, steps(400, 100, 3200)},
        {{0x00, 0xC8, 0xE1, 0x2C, 0x05, 0xDC, 0, 0}, {200, 500, 800, 1100, 1400}},
        {{0x03, 0x20, 0x01, 0x90, 0x03, 0x20, 0, 0}, {400, 800}},
        {{0x03, 0x20, 0x01, 0x90}, {400, 800}},      // ends with the bytes
        {{0x03, 0x20, 0x01}, {800}},                 // an odd byte is not a word
        {{0x03, 0x20, 0, 0, 0x01, 0x90}, {800}},     // nothing after the end word
        {{0xE0, 0x64, 0x0C, 0x80, 0, 0}, {}},        // a step before any value
        {{0x01, 0x90, 0xE0, 0x00, 0x0C, 0x80}, {}},  // step 0
        {{0x0C, 0x80, 0xE0, 0x64, 0x01, 0x90}, {}},  // a range that falls
        {{0x01, 0x90, 0xE0, 0x64, 0x01, 0x90}, {}},  // a range that stays
        {{0x01, 0x90, 0xE0, 0x64}, {}},              // a marker without its end
        {{0x01, 0x90, 0xE0, 0x64, 0x0C}, {}},
        {{0x00, 0x01, 0xE0, 0x01, 0xDF, 0xFF}, steps(1, 1, 0xDFFF)},  // a wide range is bounded
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeDPIList(c.list);
        if (c.values.size() > 4096) {
            EXPECT_TRUE(decoded.empty());
        } else {
            EXPECT_EQ(decoded, c.values) << ::testing::PrintToString(c.list);
        }
    }
}

TEST(HidppCodec, ListEndIsAZeroWordAtAnEvenOffset) {
    EXPECT_TRUE(holdsListEnd({0x01, 0x90, 0, 0}));
    EXPECT_FALSE(holdsListEnd({0x01, 0x00, 0x00, 0x90}));
    EXPECT_FALSE(holdsListEnd({0x01, 0x90, 0}));
}

TEST(HidppCodec, ReportRateMasksListTheirOptionsInBitOrder) {
    using O = ReportRateOption;
    EXPECT_EQ(extendedReportRateOptions(0x0049), (std::vector<O>{{125, 0}, {1000, 3}, {8000, 6}}));
    EXPECT_EQ(extendedReportRateOptions(0xFF80), std::vector<O>{});
    EXPECT_EQ(extendedReportRateOptions(0x007F).size(), 7u);
    EXPECT_EQ(reportRateOptions(0x8B), (std::vector<O>{{1000, 1}, {500, 2}, {250, 4}, {125, 8}}));
    EXPECT_EQ(reportRateOptions(0x74), (std::vector<O>{{333, 3}, {200, 5}, {167, 6}, {143, 7}}));
}

TEST(HidppCodec, VoltageCurvePoints) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {4300, 100}, {4186, 100}, {4067, 90}, {3900, 67}, {3811, 50}, {3646, 5},
        {3612, 3},   {3500, 0},   {3400, 0},  {0, 0},     {3579, 2},  {4126, 95},
    };
    for (const auto& [mv, percent] : cases) EXPECT_EQ(batteryPercent(mv), percent) << mv;
}

TEST(HidppCodec, ModelIdsFollowTheTransportMask) {
    Bytes result(16, 0);
    result[6] = 0x05;
    result[7] = 0x40;
    result[8] = 0x6B;
    EXPECT_EQ(modelIDs(result), (std::set<std::int64_t>{0x406B}));
    result[6] = 0x0F;
    result[9] = 0xB0;
    result[10] = 0x23;
    result[13] = 0xC0;
    result[14] = 0x8B;
    EXPECT_EQ(modelIDs(result), (std::set<std::int64_t>{0x406B, 0xB023, 0xC08B}));
    EXPECT_TRUE(modelIDs({0, 0, 0, 0, 0, 0, 0x0F, 0x40}).empty());  // no room for a whole id
    EXPECT_TRUE(modelIDs({}).empty());
}

TEST(HidppCodec, NamesAreTrimmedAndInvalidBytesReplaced) {
    EXPECT_EQ(decodeName({' ', 'G', '5', '0', '2', 0, 0, '\n'}), "G502");
    EXPECT_EQ(decodeName({' ', 0, ' ', 0}), std::nullopt);
    EXPECT_EQ(decodeName({}), std::nullopt);
    EXPECT_EQ(decodeName({'M', 'X', 0xFF, 'A'}),
              "MX\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(decodeName({'M', 0xC3}), "M\xEF\xBF\xBD");
}

TEST(HidppCodec, ProductNamesNormalise) {
    const std::pair<const char*, const char*> cases[] = {
        {"Logitech G502 X PLUS", "g502xplus"},
        {"USB Receiver", "usbreceiver"},
        {"G Pro", "gpro"},
        {"Logi-tech MX", "logitechmx"},
        {"LOGITECH® MX Ergo™", "mxergo"},
        {"Ärger Maus", "ärgermaus"},
        {"", ""},
    };
    for (const auto& [name, normalised] : cases) {
        EXPECT_EQ(normalizedProductName(name), normalised) << name;
    }
    EXPECT_TRUE(isReceiverProductName("usbreceiver"));
    EXPECT_TRUE(isReceiverProductName("nanodongle"));
    EXPECT_FALSE(isReceiverProductName("g502"));
}

}  // namespace
}  // namespace clikora::hidpp
