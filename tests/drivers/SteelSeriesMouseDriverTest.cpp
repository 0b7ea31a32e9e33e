// The SteelSeries driver against simulated mice of each protocol version.
#include <gtest/gtest.h>

#include "SteelSeriesTestSupport.h"

namespace clikora {
namespace {

using platform::sim::SimSteelSeriesMouse;
using testing::frameOf;
using Fields = MouseDriverMetricFields;
using Bytes = platform::Bytes;

class SteelSeriesDriver : public testing::SteelSeriesWorld {
protected:
    std::shared_ptr<SimSteelSeriesMouse> mouse(int version) {
        return std::make_shared<SimSteelSeriesMouse>(version);
    }
    MouseDriverMetrics read(const std::shared_ptr<SteelSeriesMouseDriver>& driver,
                            MouseDriverMetricFields fields) {
        return run([&] { return driver->readMetrics(fields); });
    }
    // A driver whose protocol is confirmed, and the frames sent so far forgotten.
    std::shared_ptr<SteelSeriesMouseDriver> confirmed(
        const std::shared_ptr<platform::sim::VirtualHidDevice>& device,
        const MouseDriverConfiguration& configuration) {
        auto driver = driverFor(device, configuration);
        EXPECT_TRUE(driver);
        read(driver, Fields::pollingRate);
        EXPECT_NE(driver->protocolVersion(), 0);
        sentBefore_ = device->receivedReports().size();
        return driver;
    }
    std::vector<Bytes> sentSince(const platform::sim::VirtualHidDevice& device) {
        auto all = frames(device);
        return {all.begin() + static_cast<std::ptrdiff_t>(sentBefore_), all.end()};
    }
    std::size_t sentBefore_ = 0;
};

TEST_F(SteelSeriesDriver, AVersionTwoMouseIsConfirmedByOneHandshakeAndRemembered) {
    auto device = plug(mouse(2));
    auto driver = driverFor(device);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->handshakeCandidates(), (std::vector<std::int64_t>{2, 3, 1}));
    EXPECT_FALSE(driver->canChangeDPI());
    EXPECT_TRUE(driver->pollingRateOptions().empty());

    read(driver, Fields::pollingRate);
    EXPECT_EQ(frames(*device), (std::vector<Bytes>{frameOf(64, "00 90")}));
    EXPECT_EQ(notes(*driver),
              (std::vector<std::string>{"handshake protocol 2", "protocol 2 confirmed"}));
    EXPECT_EQ(driver->protocolVersion(), 2);
    EXPECT_EQ(cache_.version("1038:1720"), 2);
    EXPECT_TRUE(driver->canChangeDPI());
    EXPECT_TRUE(driver->canChangePollingRate());
    EXPECT_EQ(driver->pollingRateOptions(), (std::vector<std::int64_t>{125, 250, 500, 1000}));

    // Confirmed once, never asked again.
    read(driver, Fields::pollingRate);
    EXPECT_EQ(frames(*device).size(), 1u);
}

TEST_F(SteelSeriesDriver, AVersionThreeMouseIsFoundAfterVersionTwoGoesUnanswered) {
    auto device = plug(mouse(3), 0x1724);
    auto driver = driverFor(device);
    const double start = now();
    read(driver, Fields::pollingRate);
    EXPECT_EQ(frames(*device), (std::vector<Bytes>{frameOf(64, "00 90"), frameOf(64, "00 10")}));
    EXPECT_NEAR(finishedAt_ - start, 0.62 + 0.02, 1e-9);
    EXPECT_EQ(driver->protocolVersion(), 3);
    EXPECT_EQ(cache_.version("1038:1724"), 3);
}

TEST_F(SteelSeriesDriver, AMouseWithShortOutputReportsIsOnlyAskedInVersionOne) {
    auto device = plug(mouse(1), 0x1384);
    auto driver = driverFor(device);
    EXPECT_EQ(driver->handshakeCandidates(), (std::vector<std::int64_t>{1}));
    read(driver, Fields::connection);
    EXPECT_EQ(frames(*device), (std::vector<Bytes>{frameOf(32, "00 10")}));
    EXPECT_EQ(driver->protocolVersion(), 1);
}

TEST_F(SteelSeriesDriver, HandshakeCandidatesFollowTheCatalogThenTheCacheThenTheReportSize) {
    auto wide = plug(mouse(2));
    auto narrow = plug(mouse(1), 0x1384);
    EXPECT_EQ(driverFor(wide, version(3))->handshakeCandidates(), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(driverFor(wide, version(1))->handshakeCandidates(), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(driverFor(wide, version(4))->handshakeCandidates().empty());
    EXPECT_EQ(driverFor(narrow)->handshakeCandidates(), (std::vector<std::int64_t>{1}));
    cache_.remember("1038:1720", 3);
    EXPECT_EQ(driverFor(wide)->handshakeCandidates(), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(driverFor(wide, version(2))->handshakeCandidates(), (std::vector<std::int64_t>{2}));
}

TEST_F(SteelSeriesDriver, ACachedVersionIsTheOnlyOneTriedEvenWhenItGoesUnanswered) {
    auto model = mouse(2);
    auto device = plug(model);
    cache_.remember("1038:1720", 3);
    auto driver = driverFor(device);
    EXPECT_EQ(read(driver, Fields::connection), MouseDriverMetrics{});
    EXPECT_EQ(frames(*device), (std::vector<Bytes>{frameOf(64, "00 10")}));
    EXPECT_EQ(driver->protocolVersion(), 0);
}

TEST_F(SteelSeriesDriver, ACatalogVersionIsConfirmedWithoutTouchingTheCache) {
    auto device = plug(mouse(3), 0x1724);
    auto driver = driverFor(device, version(3));
    read(driver, Fields::connection);
    EXPECT_EQ(frames(*device).front(), frameOf(64, "00 10"));
    EXPECT_EQ(driver->protocolVersion(), 3);
    EXPECT_FALSE(cache_.version("1038:1724"));
    EXPECT_EQ(driver->writePolicy(), MouseDriverWritePolicy::runtimeCapabilities);
    EXPECT_EQ(driverFor(device)->writePolicy(), MouseDriverWritePolicy::verifiedRoundTrip);
}

TEST_F(SteelSeriesDriver, AHandshakeReplyOfTheWrongLengthConfirmsNothing) {
    auto model = mouse(2);
    model->setReplyLength(64);
    auto device = plug(model);
    auto driver = driverFor(device);
    const double start = now();
    EXPECT_EQ(read(driver, Fields::all), MouseDriverMetrics{});
    EXPECT_EQ(frames(*device), (std::vector<Bytes>{frameOf(64, "00 90"), frameOf(64, "00 10"),
                                                   frameOf(32, "00 10")}));
    EXPECT_NEAR(finishedAt_ - start, 3 * 0.62, 1e-9);
    EXPECT_EQ(driver->protocolVersion(), 0);
    EXPECT_FALSE(cache_.version("1038:1720"));
    EXPECT_EQ(notes(*driver),
              (std::vector<std::string>{"handshake protocol 2", "handshake protocol 3",
                                        "handshake protocol 1"}));
}

TEST_F(SteelSeriesDriver, FailedHandshakesBackOffFiveTenTwentyFortyThenSixtySeconds) {
    auto model = mouse(2);
    model->setSilent(true);
    auto device = plug(model);
    auto driver = driverFor(device, version(2));
    auto handshakes = [&] { return frames(*device).size(); };
    read(driver, Fields::connection);
    EXPECT_EQ(handshakes(), 1u);
    double failedAt = finishedAt_;
    for (double wait : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        const auto before = handshakes();
        advanceTo(failedAt + wait - 0.05);
        EXPECT_EQ(read(driver, Fields::connection), MouseDriverMetrics{});
        EXPECT_EQ(handshakes(), before) << "too early after waiting " << wait;
        advanceTo(failedAt + wait);
        read(driver, Fields::connection);
        EXPECT_EQ(handshakes(), before + 1) << wait;
        failedAt = finishedAt_;
    }
    // Once the mouse answers, the next due pass confirms it.
    model->setSilent(false);
    advanceTo(failedAt + 60);
    EXPECT_EQ(read(driver, Fields::connection).isConnected, true);
    EXPECT_EQ(driver->protocolVersion(), 2);
}

TEST_F(SteelSeriesDriver, CatalogVersionFourSendsNothingAndStaysInert) {
    auto device = plug(mouse(2));
    auto driver = driverFor(device, version(4));
    ASSERT_TRUE(driver);
    for (double at : {0.0, 5.0, 16.0, 40.0}) {
        advanceTo(at);
        EXPECT_EQ(read(driver, Fields::all), MouseDriverMetrics{});
    }
    EXPECT_TRUE(frames(*device).empty());
    EXPECT_FALSE(driver->canChangeDPI());
    EXPECT_FALSE(driver->canChangePollingRate());
    EXPECT_FALSE(run([&] { return driver->setDPI(800, {800}); }));
}

TEST_F(SteelSeriesDriver, ReadingOnlyBatteryOrNameSendsNothingAtAll) {
    auto device = plug(mouse(2));
    auto driver = driverFor(device);
    EXPECT_EQ(read(driver, Fields{Fields::battery, Fields::name, Fields::lighting}),
              MouseDriverMetrics{});
    EXPECT_TRUE(frames(*device).empty());
}

TEST_F(SteelSeriesDriver, VersionTwoReadsDpiAtMostEveryThreeQuartersOfASecond) {
    auto model = mouse(2);
    model->setActiveStage(1);
    auto device = plug(model);
    auto driver = driverFor(device);
    const Fields fields{Fields::dpi, Fields::connection};
    const double start = now();
    auto first = read(driver, fields);
    EXPECT_EQ(first.isConnected, true);
    EXPECT_EQ(first.dpi, 1600);
    EXPECT_EQ(frames(*device), (std::vector<Bytes>{frameOf(64, "00 90"), frameOf(64, "00 92")}));

    model->setStageDpi(1, 3200);
    advanceTo(start + 0.5);
    auto second = read(driver, fields);
    EXPECT_FALSE(second.isConnected);
    EXPECT_EQ(second.dpi, 1600);
    EXPECT_EQ(frames(*device).size(), 2u);

    advanceTo(start + 1.0);
    auto third = read(driver, fields);
    EXPECT_EQ(third.isConnected, true);
    EXPECT_EQ(third.dpi, 3200);
    EXPECT_EQ(frames(*device).size(), 3u);
}

TEST_F(SteelSeriesDriver, VersionThreeChecksTheConnectionEveryTenSecondsAndReadsNoDpi) {
    auto model = mouse(3);
    model->setActiveStage(1);
    auto device = plug(model, 0x1724);
    auto driver = driverFor(device);
    const double start = now();
    auto first = read(driver, Fields::all);
    EXPECT_EQ(first.isConnected, true);
    EXPECT_FALSE(first.dpi);
    EXPECT_EQ(frames(*device).back(), frameOf(64, "00 16"));
    const auto handshakeAndRead = frames(*device).size();
    advanceTo(start + 9.9);
    EXPECT_FALSE(read(driver, Fields::all).isConnected);
    EXPECT_EQ(frames(*device).size(), handshakeAndRead);
    advanceTo(start + 10);
    EXPECT_EQ(read(driver, Fields::all).isConnected, true);
    EXPECT_EQ(frames(*device).size(), handshakeAndRead + 1);
    // The stage read from the mouse goes into the next DPI frame.
    sentBefore_ = frames(*device).size();
    EXPECT_TRUE(run([&] { return driver->setDPI(800, {800}); }));
    // No read-back.
    EXPECT_EQ(sentSince(*device),
              (std::vector<Bytes>{frameOf(64, "00 03 00 02 07 00 42"), frameOf(64, "00 09")}));
    EXPECT_EQ(model->stageDpi(1), 800);
    EXPECT_EQ(read(driver, Fields::dpi).dpi, 800);
}

TEST_F(SteelSeriesDriver, VersionOneIsNeverReadAndReportsOnlyWhatWasWritten) {
    MouseDriverConfiguration kinzu = version(1);
    kinzu.dpiOptions = std::vector<std::int64_t>{400, 800, 1600, 3200};
    auto model = std::make_shared<SimSteelSeriesMouse>(1, 100, *kinzu.dpiOptions);
    auto device = plug(model, 0x1366);
    auto driver = driverFor(device, kinzu);
    EXPECT_FALSE(driver->dpiStep());
    auto before = read(driver, Fields{Fields::connection, Fields::dpi});
    EXPECT_EQ(before.isConnected, true);
    EXPECT_FALSE(before.dpi);
    EXPECT_TRUE(run([&] { return driver->setDPI(800, {400, 800}); }));
    EXPECT_EQ(model->stageDpi(0), 800);
    EXPECT_EQ(model->savedStageDpi(0), 800);
    EXPECT_EQ(read(driver, Fields{Fields::connection, Fields::dpi}).dpi, 800);
    EXPECT_EQ(frames(*device), (std::vector<Bytes>{frameOf(32, "00 10"), frameOf(32, "00 03 01 03"),
                                                   frameOf(32, "00 09")}));
}

TEST_F(SteelSeriesDriver, DpiOptionsAreReportedOnlyWhenCapabilitiesAreAsked) {
    auto device = plug(mouse(1), 0x1384);
    auto driver = driverFor(device);
    EXPECT_EQ(driver->dpiStep(), 100);
    EXPECT_FALSE(read(driver, Fields::connection).dpiOptions);
    auto options = read(driver, Fields::capabilities).dpiOptions;
    ASSERT_TRUE(options);
    EXPECT_EQ(options->size(), 180u);
    EXPECT_EQ(options->back(), 18000);
}

TEST_F(SteelSeriesDriver, FailedSettingsReadsBackOffAndLeaveTheConnectionUnknown) {
    auto model = mouse(2);
    auto device = plug(model);
    auto driver = driverFor(device);
    const Fields fields{Fields::dpi, Fields::connection};
    EXPECT_EQ(read(driver, fields).dpi, 800);
    const auto settingsReads = [&] { return frames(*device).size() - 1; };

    // Cut short, the reply fits no settings request.
    model->setReplyLength(16);
    advanceTo(now() + 1);
    auto failed = read(driver, fields);
    EXPECT_FALSE(failed.isConnected);
    EXPECT_EQ(failed.dpi, 800);  // the cache survives
    double failedAt = finishedAt_;
    advanceTo(failedAt + 5);
    read(driver, fields);
    EXPECT_EQ(settingsReads(), 3u);
    failedAt = finishedAt_;
    advanceTo(failedAt + 9.9);
    read(driver, fields);
    EXPECT_EQ(settingsReads(), 3u);
    model->setReplyLength(std::nullopt);
    advanceTo(failedAt + 10);
    EXPECT_EQ(read(driver, fields).isConnected, true);
    EXPECT_EQ(settingsReads(), 4u);
}

TEST_F(SteelSeriesDriver, AFloodOfReportsOfOtherLengthsIsSteppedOver) {
    auto model = mouse(2);
    // A flood of short reports before every answer: more than the queue keeps.
    model->setStrayReports(40, frameOf(8, "01 02 03"));
    auto device = plug(model);
    auto driver = driverFor(device);
    auto reading = read(driver, Fields{Fields::dpi, Fields::connection});
    EXPECT_EQ(driver->protocolVersion(), 2);
    EXPECT_EQ(reading.isConnected, true);
    EXPECT_EQ(reading.dpi, 800);
}

TEST_F(SteelSeriesDriver, VersionTwoDpiWriteSavesAndReadsTheValueBack) {
    auto model = mouse(2);
    auto device = plug(model);
    auto driver = confirmed(device, MouseDriverConfiguration::empty);
    const double start = now();
    EXPECT_TRUE(run([&] { return driver->setDPI(1600, {800, 1600}); }));
    EXPECT_EQ(sentSince(*device), (std::vector<Bytes>{frameOf(64, "00 53 00 01 0F 00 00 42"),
                                                      frameOf(64, "00 59"), frameOf(64, "00 92")}));
    const auto times = frameTimes(*device);
    EXPECT_NEAR(times[sentBefore_] - start, 0.01, 1e-9);
    EXPECT_NEAR(times[sentBefore_ + 1] - start, 0.03, 1e-9);
    EXPECT_NEAR(times[sentBefore_ + 2] - start, 0.05, 1e-9);
    EXPECT_EQ(model->savedStageDpi(0), 1600);
    // A write counts as a read: the next one is due a full interval later.
    advanceTo(start + 0.7);
    EXPECT_EQ(read(driver, Fields::dpi).dpi, 1600);
    EXPECT_EQ(sentSince(*device).size(), 3u);
}

TEST_F(SteelSeriesDriver, VersionTwoDpiWriteFailsWhenTheMouseKeepsItsValue) {
    auto model = mouse(2);
    auto device = plug(model);
    auto driver = confirmed(device, MouseDriverConfiguration::empty);
    EXPECT_EQ(read(driver, Fields::dpi).dpi, 800);
    model->setIgnoresDpiWrites(true);
    EXPECT_FALSE(run([&] { return driver->setDPI(1600, {1600}); }));
    EXPECT_EQ(read(driver, Fields::dpi).dpi, 800);
}

TEST_F(SteelSeriesDriver, WritesThatCannotBeFramedAreRefusedWithoutTraffic) {
    auto device = plug(mouse(2));
    MouseDriverConfiguration configuration;
    configuration.pollingRateOptions = std::vector<std::int64_t>{1, 2, 300, 1000};
    configuration.dpiOptions = std::vector<std::int64_t>{800, 1600};
    configuration.dpiStep = 0;
    auto driver = confirmed(device, configuration);
    EXPECT_FALSE(run([&] { return driver->setDPI(800, {800}); }));    // a step of 0
    EXPECT_FALSE(run([&] { return driver->setDPI(1200, {1200}); }));  // not the mouse's
    EXPECT_FALSE(run([&] { return driver->setDPI(1600, {800}); }));   // not offered
    EXPECT_FALSE(run([&] { return driver->setPollingRate(1); }));
    EXPECT_FALSE(run([&] { return driver->setPollingRate(2); }));
    EXPECT_FALSE(run([&] { return driver->setPollingRate(300); }));
    EXPECT_FALSE(run([&] { return driver->setPollingRate(500); }));  // not the catalog's
    EXPECT_TRUE(sentSince(*device).empty());

    configuration.dpiStep = -100;
    auto negative = confirmed(plug(mouse(2)), configuration);
    EXPECT_FALSE(run([&] { return negative->setDPI(800, {800}); }));
}

TEST_F(SteelSeriesDriver, AnUnconfirmedDriverWritesNothing) {
    auto device = plug(mouse(2));
    auto driver = driverFor(device);
    EXPECT_FALSE(run([&] { return driver->setDPI(800, {800}); }));
    EXPECT_FALSE(run([&] { return driver->setPollingRate(1000); }));
    EXPECT_EQ(run([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::unavailable);
    EXPECT_TRUE(frames(*device).empty());
}

TEST_F(SteelSeriesDriver, PollingRateWritesSendTheRateAndSaveItPerVersion) {
    struct Case {
        int version;
        std::int64_t productID;
        Bytes rate;
        Bytes save;
    };
    for (const auto& c : {Case{1, 0x1384, frameOf(32, "00 04 00 04"), frameOf(32, "00 09")},
                          Case{2, 0x1720, frameOf(64, "00 54 00 08"), frameOf(64, "00 59")},
                          Case{3, 0x1724, frameOf(64, "00 04 00 08"), frameOf(64, "00 09")}}) {
        auto model = mouse(c.version);
        auto device = plug(model, c.productID);
        auto driver = confirmed(device, version(c.version));
        EXPECT_FALSE(read(driver, Fields::pollingRate).pollingRateHz);
        EXPECT_TRUE(run([&] { return driver->setPollingRate(125); }));
        EXPECT_EQ(sentSince(*device), (std::vector<Bytes>{c.rate, c.save})) << c.version;
        EXPECT_EQ(model->pollingRateHz(), 125) << c.version;
        EXPECT_EQ(read(driver, Fields::pollingRate).pollingRateHz, 125) << c.version;
    }
}

TEST_F(SteelSeriesDriver, AFailedFrameFailsTheWriteAndKeepsTheCache) {
    auto device = plug(mouse(3), 0x1724);
    auto driver = confirmed(device, version(3));
    device->failReports(platform::HidStatus::error);
    EXPECT_FALSE(run([&] { return driver->setPollingRate(500); }));
    EXPECT_FALSE(run([&] { return driver->setDPI(800, {800}); }));
    EXPECT_EQ(sentSince(*device).size(), 2u);  // the first frame of each, then nothing
    EXPECT_FALSE(read(driver, Fields::pollingRate).pollingRateHz);
    EXPECT_EQ(notes(*driver).back(), "output 64 bytes command 0x03 failed 0xE00002BC");
}

TEST_F(SteelSeriesDriver, VerificationWritesTheCurrentDpiBackWithoutSaving) {
    auto model = mouse(2);
    model->setActiveStage(1);
    auto device = plug(model);
    auto driver = confirmed(device, MouseDriverConfiguration::empty);
    EXPECT_EQ(run([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::confirmed);
    EXPECT_EQ(sentSince(*device),
              (std::vector<Bytes>{frameOf(64, "00 92"), frameOf(64, "00 53 00 02 0F 00 00 42"),
                                  frameOf(64, "00 92")}));
    EXPECT_EQ(model->saveCount(), 0);
    EXPECT_EQ(notes(*driver).back(), "verify dpi round trip");
    // The stage of the first reply stays for the next write.
    EXPECT_TRUE(run([&] { return driver->setDPI(800, {800}); }));
    EXPECT_EQ(sentSince(*device)[3], frameOf(64, "00 53 00 02 07 00 00 42"));
}

TEST_F(SteelSeriesDriver, VerificationIsUnavailableForOtherSettingsAndVersionsOrASilentMouse) {
    auto v2 = plug(mouse(2));
    auto driver = confirmed(v2, MouseDriverConfiguration::empty);
    EXPECT_EQ(run([&] { return driver->verifyRoundTrip(MouseDriverSetting::pollingRate); }),
              MouseDriverVerificationResult::unavailable);
    EXPECT_TRUE(sentSince(*v2).empty());
    for (auto [number, product] : {std::pair{1, 0x1384}, std::pair{3, 0x1724}}) {
        auto device = plug(mouse(number), product);
        auto other = confirmed(device, version(number));
        EXPECT_EQ(run([&] { return other->verifyRoundTrip(MouseDriverSetting::dpi); }),
                  MouseDriverVerificationResult::unavailable);
        EXPECT_TRUE(sentSince(*device).empty());
    }
    v2->setSilent(true);
    EXPECT_EQ(run([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::unavailable);
}

TEST_F(SteelSeriesDriver, TheVersionCacheOutlivesTheDriverForTheSameMouse) {
    auto model = mouse(3);
    auto device = plug(model, 0x1724);
    read(driverFor(device), Fields::connection);
    auto again = driverFor(device);
    EXPECT_EQ(again->handshakeCandidates(), (std::vector<std::int64_t>{3}));
    const auto before = frames(*device).size();
    read(again, Fields::connection);
    EXPECT_EQ(frames(*device)[before], frameOf(64, "00 10"));
    EXPECT_EQ(again->protocolVersion(), 3);
}

TEST_F(SteelSeriesDriver, TheDemoMouseIsAVersionTwoMouseTheFactoryCanDrive) {
    platform::sim::plugDemoSteelSeriesMouse(world_.bus);
    const auto devices = world_.bus.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->textProperty("Product"), "SteelSeries Rival 310");
    auto driver = driverFor(devices[0], version(2));
    ASSERT_TRUE(driver);
    auto reading = read(driver, Fields::all);
    EXPECT_EQ(reading.isConnected, true);
    EXPECT_EQ(reading.dpi, 800);
    EXPECT_TRUE(run([&] { return driver->setDPI(1200, {1200}); }));
    EXPECT_EQ(run([&] { return driver->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::confirmed);
}

TEST_F(SteelSeriesDriver, InputReportsReachTheQueueWithTheLowByteOfTheirReportId) {
    auto device = plug(mouse(2));
    auto driver = driverFor(device);
    device->sendInputReport(0x105, {7, 1});
    device->sendInputReport(0, {7, 1});
    world_.clock.advance(0);
    const auto entries = driver->probeLog()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].label, "input 3 bytes");
    EXPECT_EQ(entries[0].bytes, (Bytes{5, 7, 1}));
    EXPECT_EQ(entries[1].bytes, (Bytes{7, 1}));
    // Once the driver is gone, its device hears nobody.
    driver.reset();
    EXPECT_EQ(device->openCount(), 0);
    device->sendInputReport(0, {7, 1});
    world_.clock.advance(0);
}

}  // namespace
}  // namespace clikora
