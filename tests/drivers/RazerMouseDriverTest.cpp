// The Razer driver against a simulated mouse: metric reads and their pacing, DPI and
// polling-rate writes, and the round-trip checks.
#include "drivers/razer/RazerMouseDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drivers/RazerTestSupport.h"
#include "platform/sim/mice/SimRazerMouse.h"

namespace clikora {
namespace {

using test::answered;
using test::frame;
using test::ScriptedRazer;
using F = MouseDriverMetricFields;
using Mouse = platform::sim::SimRazerMouse;
using Result = MouseDriverVerificationResult;
using Rates = std::vector<std::int64_t>;

class RazerDriver : public ::testing::Test, public test::RazerDriverFixture {
protected:
    std::shared_ptr<Mouse> plugMouse(Mouse::Setup setup = {},
                                     std::optional<Rates> rates = std::nullopt) {
        mouse = std::make_shared<Mouse>(std::move(setup));
        attach(mouse, 0x1F, std::move(rates));
        return mouse;
    }
    std::size_t traffic() const { return sent().size(); }

    std::shared_ptr<Mouse> mouse;
};

TEST_F(RazerDriver, ReadsACabledMouse) {
    Mouse::Setup setup;
    setup.stages = {{1, 450, 500}, {2, 900, 1000}, {3, 1800, 2000}};
    setup.activeStage = 3;
    plugMouse(setup);
    EXPECT_FALSE(driver->canChangeDPI());
    EXPECT_TRUE(driver->pollingRateOptions().empty());

    const auto metrics = call([&] { return driver->readMetrics(); });
    EXPECT_EQ(metrics.isConnected, true);
    EXPECT_EQ(metrics.batteryPercent, std::nullopt);  // a cabled mouse has none
    EXPECT_EQ(metrics.dpi, 1800);
    EXPECT_EQ(metrics.pollingRateHz, 1000);
    EXPECT_EQ(metrics.dpiOptions, (Rates{450, 900, 1800}));
    EXPECT_EQ(metrics.deviceName, std::nullopt);
    EXPECT_EQ(metrics.lightingZones, std::nullopt);
    EXPECT_TRUE(driver->canChangeDPI());
    EXPECT_EQ(driver->pollingRateOptions(), (Rates{125, 500, 1000}));
    EXPECT_TRUE(driver->canChangePollingRate());
    EXPECT_EQ(driver->reportedConnectionType(), std::nullopt);
    EXPECT_EQ(notes(), std::vector<std::string>{"polling protocol legacy"});
}

TEST_F(RazerDriver, AMouseBehindAReceiverReportsItsBatteryAndTheReceiver) {
    Mouse::Setup setup;
    setup.link = Mouse::Link::receiver;
    setup.batteryLevel = 0xCC;
    plugMouse(setup);
    EXPECT_EQ(driver->reportedConnectionType(), std::nullopt);
    EXPECT_EQ(read(F::battery).batteryPercent, 80);
    EXPECT_EQ(driver->reportedConnectionType(), MouseConnectionType::wirelessReceiver);

    // Switched off: nothing answers, nothing is forgotten, and the driver never says false.
    mouse->setMouseLinked(false);
    world.clock.advance(61);
    const auto metrics = read(F::battery.unionWith(F::connection));
    EXPECT_EQ(metrics.batteryPercent, 80);
    EXPECT_EQ(metrics.isConnected, std::nullopt);
}

TEST_F(RazerDriver, AReadThatIsNotDueAnswersFromTheCache) {
    Mouse::Setup setup;
    setup.link = Mouse::Link::receiver;
    plugMouse(setup);
    EXPECT_EQ(read(F::battery).batteryPercent, 80);
    const auto after = traffic();
    mouse->setBatteryLevel(0x33);
    world.clock.advance(59);
    EXPECT_EQ(read(F::battery).batteryPercent, 80);
    EXPECT_EQ(traffic(), after);
    world.clock.advance(1);
    EXPECT_EQ(read(F::battery).batteryPercent, 20);
    EXPECT_EQ(traffic(), after + 1);
}

TEST_F(RazerDriver, TheConnectionCheckIsOneDPIQueryEveryTenSeconds) {
    plugMouse();
    for (const auto& [at, due] : std::vector<std::pair<double, bool>>{
             {0, true}, {1, false}, {9.99, false}, {10.01, true}, {15, false}, {20.02, true}}) {
        world.clock.advance(at - world.clock.now());
        const auto before = traffic();
        const auto metrics = read(F::connection);
        EXPECT_EQ(metrics.isConnected, due ? std::optional<bool>(true) : std::nullopt) << at;
        EXPECT_EQ(metrics.dpi, std::nullopt);
        ASSERT_EQ(traffic(), before + (due ? 1 : 0)) << at;
        if (due) {
            EXPECT_EQ(sent().back()[7], 0x85);
        }
    }
}

TEST_F(RazerDriver, FailingDPIReadsBackOffUpToAMinute) {
    plugMouse();
    mouse->inject(Mouse::Fault::failure, Mouse::kAlways,
                  std::pair<std::uint8_t, std::uint8_t>{0x04, 0x85});
    // Each failed read takes 5 attempts; reads are tried every 0.25 s and counted when sent.
    std::vector<double> starts;
    while (starts.size() < 6) {
        const auto before = traffic();
        read(F::dpi);
        if (traffic() > before) starts.push_back(sendTimes()[before]);
        world.clock.advance(0.25);
    }
    const std::vector<double> waits{5, 10, 20, 40, 60};
    for (std::size_t i = 1; i < starts.size(); ++i) {
        // The failure is stamped when the read ends (0.205 s after it starts).
        EXPECT_NEAR(starts[i] - starts[i - 1] - 0.205, waits[i - 1], 0.25) << i;
    }

    // One success brings the normal interval back.
    mouse->clearFaults();
    world.clock.advance(60);
    EXPECT_EQ(read(F::dpi).dpi, 800);
    const auto after = traffic();
    world.clock.advance(0.75);
    read(F::dpi);
    EXPECT_EQ(traffic(), after + 1);
}

TEST_F(RazerDriver, TheStageTableIsReadUntilItIsKnown) {
    plugMouse();
    mouse->inject(Mouse::Fault::notSupported, 5, std::pair<std::uint8_t, std::uint8_t>{0x04, 0x86});
    EXPECT_EQ(read(F::capabilities).dpiOptions, std::nullopt);
    EXPECT_FALSE(driver->canChangeDPI());
    world.clock.advance(5.01);
    // Without an answer to the DPI query, the active stage gives the DPI.
    mouse->inject(Mouse::Fault::failure, Mouse::kAlways,
                  std::pair<std::uint8_t, std::uint8_t>{0x04, 0x85});
    const auto metrics = read(F::dpi.unionWith(F::capabilities));
    EXPECT_EQ(metrics.dpiOptions, (Rates{400, 800, 1600}));
    EXPECT_EQ(metrics.dpi, 800);
    const auto after = traffic();
    world.clock.advance(600);
    read(F::capabilities);
    EXPECT_EQ(traffic(), after);
}

TEST_F(RazerDriver, WritingTheDPIRewritesTheStageTable) {
    plugMouse();
    EXPECT_TRUE(call([&] { return driver->setDPI(1600, {400, 800, 1600}); }));
    auto expected = frame(
        "00 1F 00 00 00 26 04 06 01 03 03"
        " 00 01 90 01 90 00 00  01 03 20 03 20 00 00  02 06 40 06 40 00 00");
    expected[88] = 0x26 ^ 0x04 ^ 0x06 ^ 0x01 ^ 0x03 ^ 0x03 ^ 0x01 ^ 0x90 ^ 0x01 ^ 0x90 ^ 0x01 ^
                   0x03 ^ 0x20 ^ 0x03 ^ 0x20 ^ 0x02 ^ 0x06 ^ 0x40 ^ 0x06 ^ 0x40;
    ASSERT_EQ(sent(), std::vector<platform::Bytes>{expected});
    EXPECT_EQ(mouse->currentDPI(), (Mouse::Stage{2, 1600, 1600}));
    EXPECT_EQ(mouse->activeStage(), 3);

    // Written values are cached, and the stage table counts as known.
    const auto metrics = read(F::dpi.unionWith(F::capabilities));
    EXPECT_EQ(metrics.dpi, 1600);
    EXPECT_EQ(metrics.dpiOptions, (Rates{400, 800, 1600}));
    EXPECT_EQ(traffic(), 1u);
    EXPECT_TRUE(driver->canChangeDPI());
}

TEST_F(RazerDriver, ADPIWriteThatCannotBeSentIsRefusedWithoutTraffic) {
    plugMouse();
    Rates tooMany;
    for (std::int64_t dpi = 100; tooMany.size() < 256; dpi += 50) tooMany.push_back(dpi);
    EXPECT_FALSE(call([&] { return driver->setDPI(900, {400, 800}); }));
    EXPECT_FALSE(call([&] { return driver->setDPI(800, tooMany); }));
    EXPECT_FALSE(call([&] { return driver->setDPI(800, {800, 70000}); }));
    EXPECT_EQ(traffic(), 0u);

    // Rejected by the mouse: nothing changes.
    mouse->inject(Mouse::Fault::failure);
    EXPECT_FALSE(call([&] { return driver->setDPI(400, {400, 800}); }));
    EXPECT_EQ(traffic(), 5u);
    EXPECT_FALSE(driver->canChangeDPI());
    EXPECT_EQ(mouse->currentDPI(), (Mouse::Stage{2, 800, 800}));
}

TEST_F(RazerDriver, DPIRoundTrip) {
    plugMouse();
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              Result::confirmed);
    EXPECT_EQ(notes(), std::vector<std::string>{"verify dpi round trip"});
    // Read, write back unchanged, read again.
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0][7], 0x86);
    EXPECT_EQ(frames[1][7], 0x06);
    auto table =
        frame("01 02 03  01 01 90 01 90 00 00  02 03 20 03 20 00 00  03 06 40 06 40 00 00");
    table.resize(38);
    EXPECT_EQ(platform::Bytes(frames[1].begin() + 8, frames[1].begin() + 46), table);

    mouse->inject(Mouse::Fault::failure, Mouse::kAlways,
                  std::pair<std::uint8_t, std::uint8_t>{0x04, 0x06});
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              Result::rejected);
    mouse->clearFaults();
    mouse->inject(Mouse::Fault::failingGet);
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              Result::unavailable);
}

TEST_F(RazerDriver, DPIRoundTripOfTablesTheMouseChangesOrCannotHold) {
    // The second read differs at the active stage.
    attach(std::make_shared<ScriptedRazer>([](const platform::Bytes& request, int index) {
        if (request[7] != 0x86) return answered(request, {});
        return answered(request, {{9, std::uint8_t(index == 0 ? 1 : 2)},
                                  {10, 2},
                                  {12, 0x01},
                                  {13, 0x90},
                                  {19, 0x03},
                                  {20, 0x20}});
    }));
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              Result::rejected);

    // Six stages do not fit the table: nothing is written.
    attach(std::make_shared<ScriptedRazer>([](const platform::Bytes& request, int) {
        return answered(request, {{10, 6}});
    }));
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              Result::unavailable);
    EXPECT_EQ(traffic(), 1u);
}

struct DetectionCase {
    const char* name;
    std::optional<std::uint8_t> legacyByte;  // none: the legacy read fails
    std::optional<std::pair<std::uint8_t, std::uint8_t>> extendedBytes;  // bytes 8 and 9
    std::optional<std::int64_t> rate;
    Rates options;
    const char* note;
};

class RazerPollingDetection : public ::testing::TestWithParam<DetectionCase>,
                              public test::RazerDriverFixture {};

TEST_P(RazerPollingDetection, FromTheFirstUsableAnswer) {
    const auto& param = GetParam();
    attach(std::make_shared<ScriptedRazer>([param](const platform::Bytes& request, int) {
        if (request[7] == 0x85 && param.legacyByte) {
            return answered(request, {{8, *param.legacyByte}});
        }
        if (request[7] == 0xC0 && param.extendedBytes) {
            auto reply = answered(
                request,
                {{5, 2}, {8, param.extendedBytes->first}, {9, param.extendedBytes->second}});
            return reply;
        }
        return answered(request, {}, 0x05);
    }));
    EXPECT_EQ(read(F::pollingRate).pollingRateHz, param.rate);
    EXPECT_EQ(driver->pollingRateOptions(), param.options);
    if (*param.note) {
        EXPECT_EQ(notes(), std::vector<std::string>{param.note});
    } else {
        EXPECT_TRUE(notes().empty());
    }
}

const Rates kLegacy{125, 500, 1000}, kExtended{125, 500, 1000, 2000, 4000, 8000};
INSTANTIATE_TEST_SUITE_P(
    Cases, RazerPollingDetection,
    ::testing::Values(
        DetectionCase{"legacyOnly", 0x02, std::nullopt, 500, kLegacy, "polling protocol legacy"},
        DetectionCase{"extendedWins", 0x01, std::pair{0x00, 0x08}, 1000, kExtended,
                      "polling protocol extended"},
        DetectionCase{"extendedByte8", std::nullopt, std::pair{0x20, 0x00}, 250, kExtended,
                      "polling protocol extended"},
        DetectionCase{"extendedUndecodable", 0x08, std::pair{0x00, 0x03}, 125, kLegacy,
                      "polling protocol legacy"},
        DetectionCase{"neither", 0x04, std::pair{0x00, 0x03}, std::nullopt, Rates{}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RazerDriver, ALegacyMouseKeepsItsProtocol) {
    plugMouse();
    read(F::pollingRate);
    // The legacy read, then five tries of the extended one, which it refuses.
    EXPECT_EQ(traffic(), 6u);
    world.clock.advance(60.01);
    read(F::pollingRate);
    EXPECT_EQ(traffic(), 7u);  // the legacy read alone from now on
    EXPECT_EQ(sent().back()[7], 0x85);
}

TEST_F(RazerDriver, PollingRateWritesInEachProtocol) {
    plugMouse();
    read(F::pollingRate);
    EXPECT_TRUE(call([&] { return driver->setPollingRate(500); }));
    auto legacyWrite = frame("00 1F 00 00 00 01 00 05 02");
    legacyWrite[88] = 0x01 ^ 0x05 ^ 0x02;
    EXPECT_EQ(sent().back(), legacyWrite);
    EXPECT_EQ(mouse->pollingRateHz(), 500);
    EXPECT_EQ(read(F::pollingRate).pollingRateHz, 500);
    EXPECT_FALSE(call([&] { return driver->setPollingRate(4000); }));

    Mouse::Setup extended;
    extended.polling = Mouse::PollingCommands::extended;
    extended.pollingRateHz = 8000;
    plugMouse(extended);
    EXPECT_EQ(read(F::pollingRate).pollingRateHz, 8000);
    EXPECT_EQ(driver->pollingRateOptions(), kExtended);
    EXPECT_TRUE(call([&] { return driver->setPollingRate(4000); }));
    auto extendedWrite = frame("00 1F 00 00 00 02 00 40 00 02");
    extendedWrite[88] = 0x02 ^ 0x40 ^ 0x02;
    EXPECT_EQ(sent().back(), extendedWrite);
    EXPECT_EQ(mouse->pollingRateHz(), 4000);
}

TEST_F(RazerDriver, TheCatalogsRatesReplaceTheProtocols) {
    plugMouse({}, Rates{125, 250, 500, 1000});
    EXPECT_EQ(driver->pollingRateOptions(), (Rates{125, 250, 500, 1000}));
    EXPECT_TRUE(driver->canChangePollingRate());
    EXPECT_FALSE(call([&] { return driver->setPollingRate(250); }));
    EXPECT_EQ(traffic(), 0u);
    // Still unknown: the legacy command.
    EXPECT_TRUE(call([&] { return driver->setPollingRate(500); }));
    EXPECT_EQ(sent().back()[7], 0x05);
    EXPECT_EQ(sent().back()[8], 0x02);
}

TEST_F(RazerDriver, PollingRateRoundTrip) {
    Mouse::Setup extended;
    extended.polling = Mouse::PollingCommands::extended;
    extended.pollingRateHz = 2000;
    plugMouse(extended);
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::pollingRate); }),
              Result::confirmed);
    EXPECT_EQ(notes(), (std::vector<std::string>{"verify polling rate round trip",
                                                 "polling protocol extended"}));
    const auto frames = sent();
    const auto write = std::find_if(frames.begin(), frames.end(),
                                    [](const platform::Bytes& f) { return f[7] == 0x40; });
    ASSERT_NE(write, frames.end());
    EXPECT_EQ((*write)[9], 0x04);

    mouse->inject(Mouse::Fault::failure, Mouse::kAlways,
                  std::pair<std::uint8_t, std::uint8_t>{0x00, 0x40});
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::pollingRate); }),
              Result::rejected);

    // A mouse that answers neither read: unavailable, and nothing written.
    attach(std::make_shared<ScriptedRazer>(
        [](const platform::Bytes& request, int) { return answered(request, {}, 0x05); }));
    EXPECT_EQ(call([&] { return driver->verifyRoundTrip(MouseDriverSetting::pollingRate); }),
              Result::unavailable);
    for (const auto& request : sent()) {
        EXPECT_TRUE(request[7] == 0x85 || request[7] == 0xC0) << int(request[7]);
    }
}

TEST_F(RazerDriver, CallersOnTwoQueuesNeverInterleaveExchanges) {
    plugMouse();
    platform::SerialQueue other{"other", world.clock};
    std::atomic<int> writes{0}, readable{0}, finished{0};
    for (int i = 0; i < 4; ++i) {
        io.post([&, i] {
            if (driver->setDPI(i % 2 ? 800 : 1600, {400, 800, 1600})) ++writes;
            ++finished;
        });
        other.post([&] {
            // A write from the other queue may come between its reads and fail it, but
            // every read is answered.
            if (driver->verifyRoundTrip(MouseDriverSetting::dpi) != Result::unavailable) {
                ++readable;
            }
            ++finished;
        });
    }
    world.clock.settle();
    while (finished < 8) world.clock.advance(0.001);
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(readable, 4);
    // Every exchange was answered at its first attempt: one write each.
    EXPECT_EQ(traffic(), 4u + 4u * 3u);
}

}  // namespace
}  // namespace clikora
