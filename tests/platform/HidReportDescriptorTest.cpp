#include "platform/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace clikora::platform {
namespace {

Bytes hexBytes(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

Bytes recorded(const std::string& name) {
    std::ifstream file(std::string(CLIKORA_TEST_FIXTURES) + "/hid-descriptors/" + name + ".hex");
    std::stringstream text;
    text << file.rdbuf();
    return hexBytes(text.str());
}

std::optional<HidReportDescriptor> parse(const Bytes& bytes) {
    return parseHidReportDescriptor(bytes.data(), bytes.size());
}

struct RecordedCase {
    const char* file;
    bool usesReportIDs;
    std::vector<HidUsagePair> applications;
    std::size_t maxInput, maxOutput, maxFeature;
    // Sizes in bytes without the id; 0 for a report that must not exist.
    std::vector<HidReportLayout> someReports;
};

class RecordedDescriptorTest : public ::testing::TestWithParam<RecordedCase> {};

TEST_P(RecordedDescriptorTest, DerivesTheFactsOfTheDevice) {
    const auto& expected = GetParam();
    const auto bytes = recorded(expected.file);
    ASSERT_FALSE(bytes.empty());
    auto descriptor = parse(bytes);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(descriptor->usesReportIDs, expected.usesReportIDs);
    EXPECT_EQ(descriptor->applicationCollections, expected.applications);
    EXPECT_EQ(descriptor->maxReportSize(HidReportType::input), expected.maxInput);
    EXPECT_EQ(descriptor->maxReportSize(HidReportType::output), expected.maxOutput);
    EXPECT_EQ(descriptor->maxReportSize(HidReportType::feature), expected.maxFeature);
    for (const auto& report : expected.someReports) {
        EXPECT_EQ(descriptor->reportSize(report.type, report.reportID),
                  report.bits == 0 ? 0 : report.bits + (report.reportID ? 1 : 0))
            << "report " << int(report.reportID);
    }
}

using T = HidReportType;
INSTANTIATE_TEST_SUITE_P(
    Recorded, RecordedDescriptorTest,
    ::testing::Values(
        RecordedCase{
            "pixart-093a-2510-usb-mouse", false, {{0x01, 0x02}}, 4, 0, 0, {{T::input, 0, 4}}},
        RecordedCase{"logitech-c547-lightspeed-receiver-if2-hidpp",
                     true,
                     {{0xFF00, 0x01}, {0xFF00, 0x02}},
                     20,
                     20,
                     0,
                     {{T::input, 0x10, 6}, {T::output, 0x10, 6}, {T::output, 0x11, 19}}},
        RecordedCase{"logitech-unifying-receiver-if2-hidpp-dj",
                     true,
                     {{0xFF00, 0x01}, {0xFF00, 0x02}, {0xFF00, 0x04}},
                     32,
                     32,
                     0,
                     {{T::output, 0x11, 19}, {T::input, 0x20, 14}, {T::output, 0x21, 31}}},
        RecordedCase{"logitech-mx-anywhere-3-ble-b025",
                     true,
                     {{0x01, 0x02}, {0xFF43, 0x0202}},
                     20,
                     20,
                     0,
                     {{T::input, 0x02, 7}, {T::output, 0x11, 19}, {T::output, 0x10, 0}}},
        RecordedCase{"razer-blade17-if2-mouse-with-90byte-feature",
                     false,
                     {{0x01, 0x02}},
                     8,
                     0,
                     90,
                     {{T::input, 0, 8}, {T::feature, 0, 90}}},
        RecordedCase{"logitech-dj-child-g-pro-wireless-4079-linux",
                     true,
                     {{0x01, 0x06}, {0x01, 0x02}, {0xFF00, 0x01}, {0xFF00, 0x02}, {0xFF00, 0x04}},
                     32,
                     32,
                     0,
                     {{T::input, 0x01, 7},
                      {T::output, 0x0E, 1},
                      {T::input, 0x02, 8},
                      {T::output, 0x10, 6},
                      {T::input, 0x21, 31}}},
        RecordedCase{"steelseries-rival310-pointer-if",
                     false,
                     {{0x01, 0x02}},
                     9,
                     0,
                     0,
                     {{T::input, 0, 9}}}));

bool hasElement(const HidReportDescriptor& descriptor, std::uint32_t page, std::uint32_t usage,
                HidReportType type) {
    for (const auto& element : descriptor.elements) {
        if (element.element.usagePage == page && element.element.usage == usage &&
            element.type == type) {
            return true;
        }
    }
    return false;
}

TEST(HidReportDescriptorTest, FindsVendorFieldsNestedInsideTheMouseCollection) {
    auto razer = parse(recorded("razer-blade17-if2-mouse-with-90byte-feature"));
    ASSERT_TRUE(razer);
    EXPECT_TRUE(hasElement(*razer, 0xFF00, 0x02, HidReportType::feature));
    EXPECT_TRUE(hasElement(*razer, 0xFF00, 0x40, HidReportType::input));
    auto rival = parse(recorded("steelseries-rival310-pointer-if"));
    ASSERT_TRUE(rival);
    EXPECT_TRUE(hasElement(*rival, 0xFFC1, 0xF0, HidReportType::input));
    EXPECT_FALSE(hasElement(*rival, 0xFFC1, 0xF0, HidReportType::output));
}

TEST(HidReportDescriptorTest, ElementsCarryLogicalRangesAndPositions) {
    auto pixart = parse(recorded("pixart-093a-2510-usb-mouse"));
    ASSERT_TRUE(pixart);
    // Buttons 1 to 3, then X, Y and the wheel after five bits of padding.
    ASSERT_EQ(pixart->elements.size(), 6u);
    EXPECT_EQ(pixart->elements[0].element, (HidElement{1, 0x09, 1, 0, 1}));
    EXPECT_EQ(pixart->elements[2].element, (HidElement{3, 0x09, 3, 0, 1}));
    EXPECT_EQ(pixart->elements[3].element, (HidElement{4, 0x01, 0x30, -127, 127}));
    EXPECT_EQ(pixart->elements[3].bitOffset, 8u);
    EXPECT_EQ(pixart->elements[5].element.usage, 0x38u);
    EXPECT_EQ(pixart->elements[5].bitOffset, 24u);
    // A one-byte maximum of 0xFF after a minimum of 0 means 255.
    auto receiver = parse(recorded("logitech-c547-lightspeed-receiver-if2-hidpp"));
    ASSERT_TRUE(receiver);
    ASSERT_FALSE(receiver->elements.empty());
    EXPECT_EQ(receiver->elements[0].element.logicalMaximum, 255);
}

TEST(HidReportDescriptorTest, PushAndPopRestoreTheGlobalState) {
    // Report size 8 pushed, changed to 16 for one field, popped back for the next.
    auto descriptor =
        parse(hexBytes("06 00 ff 09 01 a1 01 75 08 95 01 a4 75 10 09 01 81 02 b4 09 02 81 02 c0"));
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->maxReportSize(HidReportType::input), 3u);
}

TEST(HidReportDescriptorTest, StepsOverLongItems) {
    auto descriptor = parse(hexBytes("fe 03 10 aa bb cc 05 01 09 02 a1 01 75 08 95 02 81 02 c0"));
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->applicationCollections, (std::vector<HidUsagePair>{{0x01, 0x02}}));
    EXPECT_EQ(descriptor->maxReportSize(HidReportType::input), 2u);
}

TEST(HidReportDescriptorTest, RefusesMalformedDescriptors) {
    const std::string mouse = "05 01 09 02 a1 01 ";
    for (const auto& text : {
             mouse + "75 08 95 01 81",              // item data cut short
             mouse + "75 08 96 01",                 // two-byte count cut after one byte
             mouse + "fe 05 00 01 02 c0",           // long item longer than what is left
             mouse + "fe 01",                       // long item header cut short
             mouse + "75 08 95 01 81 02",           // collection never closed
             mouse + "c0 c0",                       // closes more than it opened
             mouse + "85 00 c0",                    // report id 0
             mouse + "76 01 01 c0",                 // a field of 257 bits
             mouse + "96 01 30 c0",                 // 12289 fields
             mouse + "76 00 01 96 00 30 81 02 c0",  // a report longer than the kernel's buffer
             mouse + "b4 c0",                       // pop without push
             mouse + "a4 a4 a4 a4 a4 c0",           // pushes past the stack
         }) {
        EXPECT_FALSE(parse(hexBytes(text)).has_value()) << text;
    }
    std::string deep;
    for (std::size_t i = 0; i <= kHidMaxCollectionDepth; ++i) deep += "a1 00 ";
    EXPECT_FALSE(parse(hexBytes(deep)).has_value());
    EXPECT_FALSE(parse(Bytes(kHidMaxDescriptorSize + 1, 0)).has_value());
}

TEST(HidReportDescriptorTest, BoundsTheElementsOfAbsurdFields) {
    // One variable field of 12288 one-bit slots with a usage range over the whole page.
    auto descriptor =
        parse(hexBytes("05 09 a1 01 1b 00 00 09 00 2b ff ff 09 00 75 01 96 00 30 "
                       "81 02 81 00 c0"));
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->elements.size(), kHidMaxElements);
    EXPECT_EQ(descriptor->maxReportSize(HidReportType::input), 2u * 12288 / 8);
}

TEST(HidReportDescriptorTest, ReadsFieldValues) {
    const Bytes report{0b10110000, 0xFF, 0x7F};
    EXPECT_EQ(hidFieldValue(report, 4, 4, false), 0b1011);
    EXPECT_EQ(hidFieldValue(report, 4, 4, true), -5);
    EXPECT_EQ(hidFieldValue(report, 8, 16, true), 0x7FFF);
    EXPECT_EQ(hidFieldValue(report, 8, 17, false), std::nullopt);
    EXPECT_EQ(hidFieldValue(report, 0, 33, false), std::nullopt);
}

}  // namespace
}  // namespace clikora::platform
