// The SteelSeries report queue, its pacing and its waits, on the virtual clock.
#include <gtest/gtest.h>

#include "SteelSeriesTestSupport.h"
#include "drivers/steelseries/SteelSeriesTransport.h"

namespace clikora {
namespace {

using testing::frameOf;

class SteelSeriesTransportTest : public testing::SteelSeriesWorld {
protected:
    std::shared_ptr<platform::sim::VirtualHidDevice> device_ =
        world_.device({{"MaxOutputReportSize", 64}});
    ProbeLog log_{world_.clock};
    SteelSeriesTransport transport_{*device_, log_, world_.clock, 64};
};

TEST(SteelSeriesTransportForm, PutsAMissingReportIdInFront) {
    const std::vector<std::tuple<std::uint8_t, platform::Bytes, platform::Bytes>> cases{
        {5, {5, 1, 2}, {5, 1, 2}},
        {5, {7, 1}, {5, 7, 1}},
        {5, {}, {5}},
        {0, {0, 7}, {0, 7}},
        {0, {}, {}},
    };
    for (const auto& [id, bytes, queued] : cases) {
        EXPECT_EQ(SteelSeriesTransport::queuedForm(id, bytes), queued) << int(id);
    }
}

TEST_F(SteelSeriesTransportTest, AWaitSkipsReportsOfTheWrongLengthAndLeavesThemQueued) {
    transport_.receive(0, frameOf(3, "00 01 02"));
    auto awaited = [&] { return transport_.awaitResponse(32, std::nullopt, 0.6); };
    // The fitting report arrives after the wait began.
    std::optional<platform::Bytes> reply;
    std::atomic<bool> done{false};
    io_.async([&] {
        reply = awaited();
        done = true;
    });
    world_.clock.advance(0.1);
    EXPECT_FALSE(done);
    transport_.receive(0, frameOf(40, "AA"));
    world_.clock.advance(0);
    ASSERT_TRUE(done);
    EXPECT_EQ(reply, frameOf(40, "AA"));
    EXPECT_EQ(run([&] { return transport_.awaitResponse(2, 3, 0.6); }), frameOf(3, "00 01 02"));
    // Nothing fits any more: the wait ends at its time-out.
    const double start = now();
    EXPECT_FALSE(run([&] { return transport_.awaitResponse(2, 3, 0.6); }));
    EXPECT_NEAR(finishedAt_ - start, 0.6, 1e-9);
}

TEST_F(SteelSeriesTransportTest, KeepsTheNewestThirtyTwoReports) {
    for (std::uint8_t i = 0; i < 33; ++i) transport_.receive(0, {i});
    EXPECT_EQ(run([&] { return transport_.awaitResponse(0, std::nullopt, 0.6); }),
              platform::Bytes{1});
    auto entries = log_.entries();
    ASSERT_EQ(entries.size(), 33u);
    EXPECT_EQ(entries.back().label, "input 1 bytes");
    EXPECT_EQ(entries.back().direction, ProbeLog::Direction::received);
}

TEST_F(SteelSeriesTransportTest, KeepsNoMoreOfAReportThanTheInputBufferHolds) {
    transport_.receive(3, platform::Bytes(100, 0xEE));
    auto reply = run([&] { return transport_.awaitResponse(0, std::nullopt, 0.6); });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 65u);  // the buffer's 64 bytes and the report id put in front
    EXPECT_EQ(reply->front(), 3);
}

TEST_F(SteelSeriesTransportTest, PacesSaveFramesLongerThanOthers) {
    const double start = now();
    EXPECT_TRUE(run([&] {
        return transport_.send(frameOf(64, "00 53")) && transport_.send(frameOf(64, "00 59")) &&
               transport_.send(frameOf(32, "00 09"));
    }));
    const auto times = frameTimes(*device_);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0] - start, 0.01, 1e-9);
    EXPECT_NEAR(times[1] - times[0], 0.02, 1e-9);
    EXPECT_NEAR(times[2] - times[1], 0.02, 1e-9);
    EXPECT_EQ(device_->receivedReports()[0].reportID, 0u);
    EXPECT_EQ(device_->receivedReports()[0].type, platform::HidReportType::output);
    const auto entries = log_.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "output 64 bytes command 0x53");
    EXPECT_EQ(entries[0].bytes, frameOf(64, "00 53"));
    EXPECT_EQ(entries[2].label, "output 32 bytes command 0x09");
}

TEST_F(SteelSeriesTransportTest, ARequestDropsEarlierReportsAndWaitsAtMostSixTenths) {
    transport_.receive(0, frameOf(64, "01"));  // before the request: not its reply
    const double start = now();
    EXPECT_FALSE(run([&] { return transport_.requestUnlocked(0x92, 64, 32, std::nullopt); }));
    // Its frame leaves after two pacing waits; the wait for a reply adds 0.6 s.
    ASSERT_EQ(frameTimes(*device_).size(), 1u);
    EXPECT_NEAR(frameTimes(*device_)[0] - start, 0.02, 1e-9);
    EXPECT_NEAR(finishedAt_ - start, 0.62, 1e-9);
    EXPECT_EQ(frames(*device_)[0], frameOf(64, "00 92"));
}

TEST_F(SteelSeriesTransportTest, AFailedWriteIsNotedAndNotWaitedFor) {
    device_->failReports(platform::HidStatus::noDevice);
    const double start = now();
    EXPECT_FALSE(run([&] { return transport_.requestUnlocked(0x90, 64, 2, 3); }));
    EXPECT_NEAR(finishedAt_ - start, 0.02, 1e-9);
    const auto entries = log_.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].direction, ProbeLog::Direction::note);
    EXPECT_EQ(entries[1].label, "output 64 bytes command 0x90 failed 0xE00002C0");
}

}  // namespace
}  // namespace clikora
