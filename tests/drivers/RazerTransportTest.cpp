// The write-wait-read exchange: what is sent and logged, when, and when it gives up; and the
// probing of the transaction id.
#include <gtest/gtest.h>

#include "drivers/RazerTestSupport.h"
#include "platform/sim/mice/SimRazerMouse.h"

namespace clikora {
namespace {

using test::answered;
using test::frame;
using test::ScriptedRazer;
using F = MouseDriverMetricFields;
using Mouse = platform::sim::SimRazerMouse;

class RazerTransport : public ::testing::Test, public test::RazerDriverFixture {};

TEST_F(RazerTransport, OneExchangeIsLoggedWithTheCommandsOwnLength) {
    auto model = std::make_shared<ScriptedRazer>([](const platform::Bytes& request, int) {
        return answered(request, {{9, 0x80}});
    });
    attach(model);
    EXPECT_EQ(read(F::battery).batteryPercent, 50);

    auto expected = frame("00 1F 00 00 00 02 07 80");
    expected[88] = 0x85;
    ASSERT_EQ(sent(), std::vector<platform::Bytes>{expected});
    const auto entries = driver->probeLog()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].direction, ProbeLog::Direction::sent);
    EXPECT_EQ(entries[0].label, "class 0x07 id 0x80");
    EXPECT_EQ(entries[0].bytes, platform::Bytes(expected.begin(), expected.begin() + 10));
    EXPECT_EQ(entries[1].direction, ProbeLog::Direction::received);
    EXPECT_EQ(entries[1].bytes.size(), 10u);
    EXPECT_EQ(entries[1].bytes[9], 0x80);

    // A 38-byte command logs 46 bytes each way.
    call([&] { return driver->setDPI(800, {400, 800}); });
    const auto write = driver->probeLog()->entries();
    ASSERT_EQ(write.size(), 4u);
    EXPECT_EQ(write[2].bytes.size(), 46u);
    EXPECT_EQ(write[3].bytes.size(), 46u);
}

TEST_F(RazerTransport, AReplyWithABadChecksumIsReadFiveTimesOnTheClock) {
    auto model = std::make_shared<ScriptedRazer>([](const platform::Bytes& request, int) {
        auto reply = answered(request, {{9, 0xFF}});
        reply[88] ^= 0x01;
        return reply;
    });
    attach(model);
    const double start = world.clock.now();
    double finished = 0;
    EXPECT_EQ(call([&] {
                  auto metrics = driver->readMetrics(F::battery);
                  finished = world.clock.now();
                  return metrics;
              }).batteryPercent,
              std::nullopt);

    // Write, 0.031 s for the answer, read, 0.01 s, and again; the last pause too.
    const auto times = sendTimes();
    ASSERT_EQ(times.size(), 5u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(times[i] - start, 0.041 * double(i), 1e-9) << i;
    }
    EXPECT_NEAR(finished - start, 0.205, 1e-9);
    EXPECT_EQ(model->reads_, 5);
    const auto entries = driver->probeLog()->entries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].direction, ProbeLog::Direction::sent);
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_EQ(entries[i].direction, ProbeLog::Direction::received);
}

TEST_F(RazerTransport, AFailedWriteEndsTheExchangeAtOnce) {
    auto model = std::make_shared<ScriptedRazer>(
        [](const platform::Bytes& request, int) { return answered(request, {}); });
    model->writeStatus_ = platform::HidStatus::error;
    attach(model);
    EXPECT_EQ(read(F::battery).batteryPercent, std::nullopt);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(model->reads_, 0);
    const auto entries = driver->probeLog()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].direction, ProbeLog::Direction::note);
    EXPECT_EQ(entries[1].label, "class 0x07 id 0x80 send failed 0xE00002BC");
}

TEST_F(RazerTransport, ABusyReplyIsAnAnswerToAnOrdinaryRequest) {
    auto model = std::make_shared<ScriptedRazer>([](const platform::Bytes& request, int) {
        return answered(request, {{9, 0x03}, {10, 0x20}}, 0x01);
    });
    attach(model);
    EXPECT_EQ(read(F::dpi).dpi, 800);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(RazerTransport, ProbingTriesTheCandidatesInOrderAndKeepsTheFirstConfirmed) {
    Mouse::Setup setup;
    setup.transactionID = 0x3F;
    attach(std::make_shared<Mouse>(setup), std::nullopt);
    const double start = world.clock.now();
    EXPECT_EQ(read(F::dpi).dpi, 800);
    EXPECT_EQ(driver->transactionID(), 0x3F);
    EXPECT_EQ(notes(),
              (std::vector<std::string>{"probe transaction id 0xFF", "probe transaction id 0x3F",
                                        "transaction id 0x3F confirmed"}));
    const auto frames = sent();
    const auto times = sendTimes();
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i][1], 0xFF);
        EXPECT_EQ(frames[i][7], 0x81);
        // Probe attempts are spaced 0.031 s + 0.03 s.
        EXPECT_NEAR(times[i] - start, 0.061 * double(i), 1e-9);
    }
    EXPECT_EQ(frames[3][1], 0x3F);
    EXPECT_EQ(frames[3][7], 0x81);
    EXPECT_NEAR(times[3] - start, 0.183, 1e-9);
    EXPECT_EQ(frames[4][1], 0x3F);
    EXPECT_EQ(frames[4][7], 0x85);
    EXPECT_NEAR(times[4] - start, 0.214, 1e-9);

    // Kept: no probing again.
    world.clock.advance(1);
    read(F::dpi);
    EXPECT_EQ(sent().size(), 6u);
}

TEST_F(RazerTransport, AnUnansweredProbeWaitsTenSecondsBeforeTheNextPass) {
    Mouse::Setup setup;
    setup.transactionID = 0x55;
    attach(std::make_shared<Mouse>(setup), std::nullopt);
    const double start = world.clock.now();
    EXPECT_EQ(read(F::dpi).dpi, std::nullopt);
    EXPECT_EQ(sent().size(), 9u);
    EXPECT_FALSE(driver->transactionID());

    world.clock.advance(9.9 - (world.clock.now() - start));
    EXPECT_EQ(read(F::battery).batteryPercent, std::nullopt);
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::unavailable);
    EXPECT_EQ(sent().size(), 9u);

    world.clock.advance(10 - (world.clock.now() - start));
    read(F::dpi);
    EXPECT_EQ(sent().size(), 18u);
}

TEST_F(RazerTransport, ABusyProbeReplyConfirmsNothing) {
    Mouse::Setup setup;
    setup.transactionID = 0xFF;
    auto mouse = std::make_shared<Mouse>(setup);
    mouse->inject(Mouse::Fault::busy, Mouse::kAlways,
                  std::pair<std::uint8_t, std::uint8_t>{0, 0x81});
    attach(mouse, std::nullopt);
    read(F::dpi);
    EXPECT_FALSE(driver->transactionID());
    // 0xFF answered busy at once; the others were never answered.
    EXPECT_EQ(sent().size(), 1u + 3u + 3u);
}

TEST_F(RazerTransport, ACatalogIdIsUsedAsItIsAndNeverProbed) {
    Mouse::Setup setup;
    setup.transactionID = 0x3F;
    attach(std::make_shared<Mouse>(setup), 0xFF);
    EXPECT_EQ(read(F::dpi).dpi, std::nullopt);
    world.clock.advance(30);
    read(F::dpi);
    for (const auto& request : sent()) EXPECT_EQ(request[1], 0xFF);
    EXPECT_EQ(sent().size(), 10u);
    EXPECT_TRUE(notes().empty());
}

}  // namespace
}  // namespace clikora
