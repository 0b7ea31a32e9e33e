#include "platform/linux/HidrawFraming.h"

#include <gtest/gtest.h>

namespace clikora::platform::linux {
namespace {

// HID++ short (0x10, 6 bytes) and long (0x11, 19 bytes) output reports.
HidReportDescriptor numbered() {
    const Bytes bytes{0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x85, 0x10, 0x75, 0x08,
                      0x95, 0x06, 0x09, 0x01, 0x91, 0x00, 0x85, 0x11, 0x95, 0x13, 0x09,
                      0x02, 0x91, 0x00, 0x85, 0x11, 0x09, 0x02, 0x81, 0x00, 0xc0};
    return *parseHidReportDescriptor(bytes.data(), bytes.size());
}

// One unnumbered 4-byte feature report.
HidReportDescriptor unnumbered() {
    const Bytes bytes{0x06, 0x00, 0xff, 0x09, 0x02, 0xa1, 0x01, 0x75,
                      0x08, 0x95, 0x04, 0x09, 0x02, 0xb1, 0x02, 0xc0};
    return *parseHidReportDescriptor(bytes.data(), bytes.size());
}

struct OutgoingCase {
    const char* what;
    bool numbered;
    HidReportType type;
    std::uint32_t reportID;
    Bytes report;
    std::optional<Bytes> buffer;
};

TEST(HidrawFramingTest, TheDeviceSeesTheBytesTheDriverBuilt) {
    const Bytes longFrame{0x11, 0xff, 0x00, 0x1a, 1,  2,  3,  4,  5,  6,
                          7,    8,    9,    10,   11, 12, 13, 14, 15, 16};
    Bytes longPayload(longFrame.begin() + 1, longFrame.end());
    // A payload that happens to start with the id, one byte short of the declared report.
    Bytes lookalike = longPayload;
    lookalike[0] = 0x11;
    Bytes lookalikeBuffer = lookalike;
    lookalikeBuffer.insert(lookalikeBuffer.begin(), 0x11);
    Bytes withId = longPayload;
    withId.insert(withId.begin(), 0x11);
    const std::vector<OutgoingCase> cases{
        {"numbered frame led by its id", true, HidReportType::output, 0x11, longFrame, longFrame},
        {"numbered payload without its id", true, HidReportType::output, 0x11, longPayload, withId},
        {"payload starting with the id value", true, HidReportType::output, 0x11, lookalike,
         lookalikeBuffer},
        {"short frame",
         true,
         HidReportType::output,
         0x10,
         {0x10, 0xff, 0x83, 0xb5, 0, 0, 0},
         Bytes{0x10, 0xff, 0x83, 0xb5, 0, 0, 0}},
        {"unnumbered feature gets a 0 in front",
         false,
         HidReportType::feature,
         0,
         {0, 1, 2, 3},
         Bytes{0, 0, 1, 2, 3}},
        {"unnumbered output frame with its own 0 byte",
         false,
         HidReportType::output,
         0,
         {0x00, 0x10},
         Bytes{0x00, 0x00, 0x10}},
        {"an id on a device without ids", false, HidReportType::feature, 5, {1}, std::nullopt},
        {"an id beyond a byte", true, HidReportType::output, 0x111, {1}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            hidrawOutgoing(c.numbered ? numbered() : unnumbered(), c.type, c.reportID, c.report),
            c.buffer)
            << c.what;
    }
}

TEST(HidrawFramingTest, ReportsComingBackLoseTheIdByte) {
    const Bytes read{0x11, 0x01, 0x02, 0x03};
    EXPECT_EQ(hidrawIncoming(numbered(), read.data(), read.size()),
              (HidrawInputReport{0x11, {0x01, 0x02, 0x03}}));
    EXPECT_EQ(hidrawIncoming(unnumbered(), read.data(), read.size()), (HidrawInputReport{0, read}));

    auto buffer = hidrawGetBuffer(0, 4);
    EXPECT_EQ(buffer, (Bytes{0, 0, 0, 0, 0}));
    buffer = {0, 9, 8, 7, 6};
    EXPECT_EQ(hidrawGotReport(buffer, 5), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(hidrawGotReport(buffer, 3), (Bytes{9, 8}));
    EXPECT_EQ(hidrawGotReport(buffer, 1), Bytes{});
    EXPECT_EQ(hidrawGotReport(buffer, 99), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(hidrawGetBuffer(0x11, 2), (Bytes{0x11, 0, 0}));
}

}  // namespace
}  // namespace clikora::platform::linux
