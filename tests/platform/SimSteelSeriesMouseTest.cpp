// The simulated SteelSeries mice, as a host sees them on the wire.
#include <gtest/gtest.h>

#include "platform/sim/mice/SimSteelSeriesMouse.h"

namespace clikora::platform::sim {
namespace {

Bytes frame(std::size_t size, std::initializer_list<std::uint8_t> head) {
    Bytes bytes(head);
    bytes.resize(size, 0);
    return bytes;
}

struct Exchange {
    HidStatus status;
    std::vector<SimInputReport> replies;
};

Exchange write(SimSteelSeriesMouse& mouse, const Bytes& bytes,
               HidReportType type = HidReportType::output) {
    Exchange exchange;
    exchange.status = mouse.reportWritten(type, 0, bytes, exchange.replies);
    return exchange;
}

TEST(SimSteelSeriesMouse, AnswersOnlyItsOwnVersionsQueries) {
    SimSteelSeriesMouse v1(1), v2(2), v3(3);
    EXPECT_EQ(write(v1, frame(32, {0, 0x10})).replies.size(), 1u);
    EXPECT_EQ(write(v1, frame(64, {0, 0x10})).status,
              HidStatus::error);  // longer than its endpoint
    EXPECT_TRUE(write(v1, frame(32, {0, 0x90})).replies.empty());
    EXPECT_EQ(write(v2, frame(64, {0, 0x90})).replies.at(0).bytes.size(), 2u);
    EXPECT_TRUE(write(v2, frame(64, {0, 0x10})).replies.empty());
    EXPECT_TRUE(write(v3, frame(64, {0, 0x90})).replies.empty());
    EXPECT_EQ(write(v3, frame(64, {0, 0x16})).replies.at(0).bytes.at(0), 1);
    EXPECT_EQ(write(v3, frame(64, {0, 0x10}), HidReportType::feature).status,
              HidStatus::unsupported);
}

TEST(SimSteelSeriesMouse, TakesDpiOnlyWithItsMarkerAndSavesOnCommand) {
    SimSteelSeriesMouse v2(2);
    write(v2, frame(64, {0, 0x53, 0, 2, 0x0F}));  // no marker: ignored
    EXPECT_EQ(v2.stageDpi(1), 1600);
    write(v2, frame(64, {0, 0x53, 0, 2, 0x1F, 0, 0, 0x42}));
    EXPECT_EQ(v2.stageDpi(1), 3200);
    EXPECT_EQ(v2.savedStageDpi(1), 1600);
    write(v2, frame(64, {0, 0x59}));
    EXPECT_EQ(v2.savedStageDpi(1), 3200);
    const auto reply = write(v2, frame(64, {0, 0x92})).replies.at(0).bytes;
    EXPECT_EQ(reply.at(1), 1);     // the first stage is active
    EXPECT_EQ(reply.at(4), 0x1F);  // the second stage's code

    SimSteelSeriesMouse listed(1, 100, {400, 800, 1600, 3200});
    write(listed, frame(32, {0, 0x03, 2, 4}));
    EXPECT_EQ(listed.stageDpi(1), 400);
    write(listed, frame(32, {0, 0x03, 2, 9}));  // beyond its list
    EXPECT_EQ(listed.stageDpi(1), 400);
}

TEST(SimSteelSeriesMouse, FaultSwitchesChangeWhatComesBack) {
    SimSteelSeriesMouse mouse(2);
    mouse.setStrayReports(3, {0xEE});
    mouse.setReplyLength(40);
    auto replies = write(mouse, frame(64, {0, 0x90})).replies;
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].bytes, Bytes{0xEE});
    EXPECT_EQ(replies[3].bytes.size(), 40u);
    mouse.setSilent(true);
    EXPECT_TRUE(write(mouse, frame(64, {0, 0x92})).replies.empty());
}

}  // namespace
}  // namespace clikora::platform::sim
