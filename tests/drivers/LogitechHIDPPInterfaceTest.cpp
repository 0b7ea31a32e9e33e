// The HID++ interface against a simulated mouse: whole frames on the wire, time-outs on the
// virtual clock, error replies, noise on the input pipe, and what each feature read makes of
// the mouse's answers.
#include <gtest/gtest.h>

#include "HidppRig.h"

namespace clikora {
namespace {

using testing::Bytes;
using testing::HidppRig;
using Frame = Bytes;

// Table of fullMouse(): 0 root, 1 feature set, 2 0x0003, 3 0x0005, 4 0x1004, 5 0x2202,
// 6 0x2201, 7 0x8061, 8 0x8060. Function bytes carry software id 6.

class HidppInterface : public ::testing::Test {
protected:
    // Binds the interface to the mouse on the cable, found by its model id at 0xFF.
    template <typename Work>
    auto onMouse(Work&& work) {
        return rig_.io([&] {
            return rig_.interface->withTarget(
                testing::mouseTarget(nullptr, "mouse", 0x4099, "G502 X PLUS"), work);
        });
    }
    std::vector<ProbeLog::Entry> log() const { return rig_.interface->probeLog()->entries(); }
    HidppRig rig_;
};

TEST_F(HidppInterface, FeatureLookupAsksTheRootOnceAndHonoursTheBlacklist) {
    auto mouse = rig_.plugDirect();
    EXPECT_EQ(rig_.io([&] { return rig_.interface->featureIndex(0x2202, 0xFF); }), 5);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->featureIndex(0x1000, 0xFF); }), std::nullopt);
    EXPECT_EQ(rig_.sent(), (std::vector<Frame>{HidppRig::frame(0xFF, 0x00, 0x06, {0x22, 0x02}),
                                               HidppRig::frame(0xFF, 0x00, 0x06, {0x10, 0x00})}));
    const auto before = rig_.mark();
    EXPECT_EQ(rig_.io([&] { return rig_.interface->featureIndex(0x2202, 0xFF); }), 5);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->featureIndex(0x1000, 0xFF); }), std::nullopt);
    EXPECT_EQ(rig_.mark(), before);

    HidppRig blacklisted;
    blacklisted.plugDirect(testing::fullMouse(), {0x2202});
    EXPECT_EQ(blacklisted.io([&] { return blacklisted.interface->featureIndex(0x2202, 0xFF); }),
              std::nullopt);
    EXPECT_TRUE(blacklisted.sent().empty());
}

TEST_F(HidppInterface, SilenceTimesOutAfterSixTenthsOfVirtualTime) {
    rig_.plugDirect();
    rig_.device->setSilent(true);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->call(0xFF, 0x05, 2, {0}); }), std::nullopt);
    EXPECT_DOUBLE_EQ(rig_.world.clock.now(), 0.6);
    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].direction, ProbeLog::Direction::sent);
    EXPECT_EQ(entries[0].label, "device 0xFF feature 0x05 function 2");
    EXPECT_EQ(entries[0].bytes, HidppRig::frame(0xFF, 0x05, 0x26, {0}));
    EXPECT_EQ(entries[1].label, "device 0xFF feature 0x05 function 2 no valid response");
}

TEST_F(HidppInterface, ErrorRepliesEndTheCallAtOnceWithoutAReceivedEntry) {
    auto mouse = rig_.plugDirect();
    mouse->failFeature(0x2202, 0x05);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->call(0xFF, 0x05, 5, {0}); }), std::nullopt);
    auto receiver = std::make_shared<platform::sim::SimHidppReceiver>();
    HidppRig other;
    other.plug(receiver);
    EXPECT_EQ(other.io([&] {
        return other.interface->call(0x02, 0x00, 1, {0, 0, 0x5A});
    }),
              std::nullopt);
    EXPECT_DOUBLE_EQ(rig_.world.clock.now(), 0);
    EXPECT_DOUBLE_EQ(other.world.clock.now(), 0);
    for (const auto& entries : {log(), other.interface->probeLog()->entries()}) {
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].direction, ProbeLog::Direction::note);
        EXPECT_NE(entries[1].label.find(" no valid response"), std::string::npos);
    }
}

TEST_F(HidppInterface, SendFailureIsNotedWithItsCode) {
    rig_.plugDirect();
    rig_.device->failReports(platform::HidStatus::notPermitted);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->call(0x01, 0x05, 2, {}); }), std::nullopt);
    const auto entries = log();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].label, "device 0x01 feature 0x05 function 2 send failed 0xE00002E2");
    EXPECT_EQ(entries[2].label, "device 0x01 feature 0x05 function 2 no valid response");
}

TEST_F(HidppInterface, NoiseOnTheInputPipeIsNeverTakenForTheReply) {
    auto mouse = rig_.plugDirect();
    rig_.direct->setNoise(true);
    EXPECT_EQ(onMouse([&] { return rig_.interface->currentDPI(0xFF); }), 800);
    EXPECT_EQ(onMouse([&] { return rig_.interface->batteryPercent(0xFF); }), 64);
    EXPECT_EQ(onMouse([&] { return rig_.interface->deviceName(0xFF); }), "G502 X PLUS");
    EXPECT_EQ(onMouse([&] { return rig_.interface->pollingMetrics(0xFF, true); }),
              (std::pair<std::optional<std::int64_t>, std::vector<std::int64_t>>{
                  1000, {125, 1000, 8000}}));
    // Every received entry is the mouse's own reply, never one of the noise reports.
    for (const auto& entry : log()) {
        if (entry.direction != ProbeLog::Direction::received) continue;
        EXPECT_EQ(entry.bytes[0], 0x11);
        EXPECT_EQ(entry.bytes[1], 0xFF);
        EXPECT_EQ(entry.bytes[3] & 0x0F, 0x06);
    }
}

TEST_F(HidppInterface, ALateReplyIsNotTakenForTheNextRequest) {
    auto receiver = rig_.plugReceiver();
    receiver->pair(2, std::make_shared<testing::SimHidppMouse>(testing::fullMouse()));
    receiver->pair(3, std::make_shared<testing::SimHidppMouse>(testing::fullMouse()));
    receiver->setSilent(3, true);
    rig_.device->setReplyDelay(0.7);
    EXPECT_FALSE(rig_.io([&] { return rig_.interface->ping(2); }));
    // Slot 2's answer arrives while slot 3 is being asked the same question.
    EXPECT_FALSE(rig_.io([&] { return rig_.interface->ping(3); }));
    EXPECT_DOUBLE_EQ(rig_.world.clock.now(), 1.2);
    for (const auto& entry : log()) EXPECT_NE(entry.direction, ProbeLog::Direction::received);
}

TEST_F(HidppInterface, QueueKeepsTheNewestSixtyFourReports) {
    rig_.plugDirect();
    for (int i = 0; i < 65; ++i) rig_.interface->receive(0x20, {std::uint8_t(i)});
    const auto first = [](std::uint8_t value) {
        return [value](const Bytes& report) { return report == Bytes{0x20, value}; };
    };
    EXPECT_EQ(rig_.interface->awaitResponse(0, first(0)), std::nullopt);
    EXPECT_EQ(rig_.interface->awaitResponse(0, first(1)), (Bytes{0x20, 1}));
    EXPECT_EQ(rig_.interface->awaitResponse(0, first(64)), (Bytes{0x20, 64}));
}

TEST_F(HidppInterface, NameIsReadInChunksAndCappedAt128Bytes) {
    auto spec = testing::fullMouse();
    spec.name = "  A forty byte long name for one mouse!\0";
    spec.name = std::string("  A forty byte long name for one mouse!") + '\0';
    ASSERT_EQ(spec.name.size(), 40u);
    rig_.plugDirect(spec);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->deviceName(0xFF); }),
              "A forty byte long name for one mouse!");
    EXPECT_EQ(rig_.sent(),
              (std::vector<Frame>{
                  HidppRig::frame(0xFF, 0, 0x06, {0x00, 0x05}), HidppRig::frame(0xFF, 3, 0x06),
                  HidppRig::frame(0xFF, 3, 0x16, {0}), HidppRig::frame(0xFF, 3, 0x16, {16}),
                  HidppRig::frame(0xFF, 3, 0x16, {32})}));
    const auto before = rig_.mark();
    EXPECT_TRUE(rig_.io([&] { return rig_.interface->deviceName(0xFF); }));
    EXPECT_EQ(rig_.mark(), before);

    HidppRig longName;
    spec.name = std::string(200, 'x');
    longName.plugDirect(spec);
    EXPECT_EQ(longName.io([&] { return longName.interface->deviceName(0xFF); }),
              std::string(128, 'x'));
    EXPECT_EQ(longName.sent().size(), 2u + 8u);
}

TEST_F(HidppInterface, BatteryTriesEachFeatureInTurn) {
    const struct {
        std::vector<std::uint16_t> features;
        std::uint8_t percent;
        std::uint16_t millivolts;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {{0x1004, 0x1000}, 55, 3900, 55},
        {{0x1004, 0x1001}, 0xFF, 3811, 50},  // a percent above 100 passes to the next
        {{0x1000, 0x1F20}, 101, 3900, 67},
        {{0x1001}, 0, 0, 0},
        {{0x1F20}, 0, 0, std::nullopt},  // no voltage from the analog measurement
        {{0x2201}, 50, 3900, std::nullopt},
    };
    for (const auto& c : cases) {
        auto spec = testing::fullMouse();
        spec.features = c.features;
        spec.batteryPercent = c.percent;
        spec.batteryMillivolts = c.millivolts;
        HidppRig rig;
        rig.plugDirect(spec);
        EXPECT_EQ(rig.io([&] { return rig.interface->batteryPercent(0xFF); }), c.expected)
            << ::testing::PrintToString(c.features);
    }
}

TEST_F(HidppInterface, ModelIdsComeFromTheDeviceInformation) {
    auto spec = testing::fullMouse();
    spec.transports = 0x05;
    spec.modelIDs = {0x406B, 0x0000};
    rig_.plugDirect(spec);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->deviceProductIDs(0xFF); }),
              (std::set<std::int64_t>{0x406B}));
    EXPECT_EQ(rig_.sent().back(), HidppRig::frame(0xFF, 2, 0x06));
}

TEST_F(HidppInterface, ExtendedDPIWriteKeepsYAndLiftOffAndNamesOnlyX) {
    auto spec = testing::fullMouse();
    spec.separateY = true;
    spec.adjustableLiftOff = true;
    spec.dpiY = 1200;
    spec.liftOffDistance = 2;
    auto mouse = rig_.plugDirect(spec);
    EXPECT_FALSE(onMouse([&] { return rig_.interface->setDPI(1600, {800}); }));
    const auto before = rig_.mark();
    EXPECT_TRUE(onMouse([&] { return rig_.interface->setDPI(1600, {800, 1600}); }));
    EXPECT_EQ(rig_.sent(before).back(),
              HidppRig::frame(0xFF, 5, 0x66, {0x00, 0x06, 0x40, 0x04, 0xB0, 0x02}));
    EXPECT_EQ(mouse->dpi(), 1600);
    EXPECT_EQ(mouse->dpiY(), 1200);
    EXPECT_EQ(onMouse([&] { return rig_.interface->currentDPI(0xFF); }), 1600);
}

TEST_F(HidppInterface, WithoutTheExtendedFeatureDPIUsesTheOlderOne) {
    auto mouse = rig_.plugDirect(testing::fullMouse(), {0x2202});
    EXPECT_EQ(onMouse([&] { return rig_.interface->availableDPIOptions(0xFF); }),
              (std::vector<std::int64_t>{400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400,
                                         1500, 1600, 3200}));
    const auto before = rig_.mark();
    EXPECT_TRUE(onMouse([&] { return rig_.interface->setDPI(3200, {3200}); }));
    EXPECT_EQ(rig_.sent(before).back(), HidppRig::frame(0xFF, 6, 0x36, {0, 0x0C, 0x80}));
    EXPECT_EQ(mouse->dpi(), 3200);
}

TEST_F(HidppInterface, ExtendedDPIListIsReadPageByPageUntilItEnds) {
    auto spec = testing::fullMouse();
    spec.dpiRanges = {{100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {400, 0, 0},
                      {500, 0, 0}, {600, 0, 0}, {700, 0, 0}};
    rig_.plugDirect(spec);
    const auto before = rig_.mark();
    EXPECT_EQ(rig_.io([&] { return rig_.interface->dpiOptions(0xFF, 5, 2, 3); }),
              (std::vector<std::int64_t>{100, 200, 300, 400, 500, 600, 700}));
    EXPECT_EQ(rig_.sent(before), (std::vector<Frame>{HidppRig::frame(0xFF, 5, 0x26, {0, 0, 0}),
                                                     HidppRig::frame(0xFF, 5, 0x26, {0, 0, 1})}));
}

TEST_F(HidppInterface, MalformedDPIListGivesNoOptions) {
    auto spec = testing::fullMouse();
    spec.rawDpiList = Bytes{0xE0, 0x64, 0x0C, 0x80, 0x00, 0x00};
    rig_.plugDirect(spec);
    EXPECT_TRUE(rig_.io([&] { return rig_.interface->availableDPIOptions(0xFF); }).empty());
}

TEST_F(HidppInterface, CurrentDPIFallsBackToTheDefaultButNotToTheOlderFeature) {
    auto spec = testing::fullMouse();
    spec.dpi = 0;
    spec.defaultDpi = 800;
    auto mouse = rig_.plugDirect(spec);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->currentDPI(0xFF); }), 800);
    spec.defaultDpi = 0;
    HidppRig zero;
    auto zeroMouse = zero.plugDirect(spec);
    EXPECT_EQ(zero.io([&] { return zero.interface->currentDPI(0xFF); }), std::nullopt);
    EXPECT_EQ(zeroMouse->requestCount(0x2201), 0);
}

TEST_F(HidppInterface, ReportRateOptionsAndWrites) {
    auto mouse = rig_.plugDirect();
    const auto before = rig_.mark();
    EXPECT_TRUE(onMouse([&] { return rig_.interface->setPollingRate(8000); }));
    EXPECT_EQ(rig_.sent(before).back(), HidppRig::frame(0xFF, 7, 0x36, {6}));
    EXPECT_EQ(mouse->rateIndex(), 6);
    const auto refused = rig_.mark();
    EXPECT_FALSE(onMouse([&] { return rig_.interface->setPollingRate(333); }));
    for (const auto& frame : rig_.sent(refused)) EXPECT_NE(frame[3] & 0xF0, 0x30);

    auto spec = testing::fullMouse();
    spec.rateIndexes = 0;
    spec.rateIntervals = 0x8B;
    spec.rateIntervalMs = 4;
    HidppRig older;
    auto olderMouse = older.plugDirect(spec);
    using Metrics = std::pair<std::optional<std::int64_t>, std::vector<std::int64_t>>;
    EXPECT_EQ(older.io([&] { return older.interface->pollingMetrics(0xFF, true); }),
              (Metrics{250, {1000, 500, 250, 125}}));
    spec.rateIntervalMs = 5;
    HidppRig unlisted;
    unlisted.plugDirect(spec);
    EXPECT_EQ(unlisted.io([&] { return unlisted.interface->pollingMetrics(0xFF, true); }),
              (Metrics{std::nullopt, {1000, 500, 250, 125}}));
}

TEST_F(HidppInterface, RoundTripVerification) {
    rig_.plugDirect();
    EXPECT_EQ(onMouse([&] { return rig_.interface->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::confirmed);
    EXPECT_EQ(
        onMouse([&] { return rig_.interface->verifyRoundTrip(MouseDriverSetting::pollingRate); }),
        MouseDriverVerificationResult::confirmed);
    bool noted = false;
    for (const auto& entry : log()) {
        noted = noted || entry.label == "verify polling_rate round trip on device 255";
    }
    EXPECT_TRUE(noted);

    // A current value the mouse itself would not accept back.
    auto spec = testing::fullMouse();
    spec.dpi = 850;
    HidppRig refusing;
    refusing.plugDirect(spec);
    EXPECT_EQ(refusing.io([&] {
        return refusing.interface->withTarget(testing::mouseTarget(nullptr, "m", 0x4099, ""), [&] {
            return refusing.interface->verifyRoundTrip(MouseDriverSetting::dpi);
        });
    }),
              MouseDriverVerificationResult::rejected);
    EXPECT_EQ(rig_.io([&] { return rig_.interface->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::confirmed);  // still bound to the mouse
}

TEST_F(HidppInterface, MetricReadAsksOnlyForTheRequestedFields) {
    rig_.plugDirect();
    // Nothing bound: nothing asked.
    EXPECT_EQ(rig_.io([&] { return rig_.interface->readMetrics(); }), MouseDriverMetrics{});
    EXPECT_TRUE(rig_.sent().empty());

    const auto capabilities =
        onMouse([&] { return rig_.interface->readMetrics(MouseDriverMetricFields::capabilities); });
    EXPECT_EQ(capabilities.isConnected, true);
    EXPECT_EQ(capabilities.dpiOptions->size(), 14u);
    EXPECT_FALSE(capabilities.pollingRateHz || capabilities.dpi || capabilities.batteryPercent ||
                 capabilities.deviceName || capabilities.lightingZones);
    EXPECT_EQ(rig_.interface->pollingRateOptions(), (std::vector<std::int64_t>{125, 1000, 8000}));
    EXPECT_TRUE(rig_.interface->canChangePollingRate());

    const auto rate =
        onMouse([&] { return rig_.interface->readMetrics(MouseDriverMetricFields::pollingRate); });
    EXPECT_EQ(rate.pollingRateHz, 1000);
    EXPECT_FALSE(rate.dpiOptions);

    const auto all = onMouse([&] { return rig_.interface->readMetrics(); });
    EXPECT_EQ(all.dpi, 800);
    EXPECT_EQ(all.batteryPercent, 64);
    EXPECT_EQ(all.deviceName, "G502 X PLUS");
}

}  // namespace
}  // namespace clikora

namespace clikora {
namespace {

// A device that answers every request with the same scripted reports, whatever was asked.
class ScriptedModel final : public platform::sim::HidProtocolModel {
public:
    explicit ScriptedModel(std::vector<platform::sim::SimInputReport> replies)
        : replies_(std::move(replies)) {}
    platform::HidStatus reportWritten(platform::HidReportType, std::uint32_t, const Bytes&,
                                      std::vector<platform::sim::SimInputReport>& out) override {
        out = replies_;
        return platform::HidStatus::success;
    }

private:
    std::vector<platform::sim::SimInputReport> replies_;
};

Bytes filled(std::initializer_list<std::uint8_t> head, std::size_t size, std::uint8_t fill = 0) {
    Bytes bytes(head);
    bytes.resize(size, fill);
    return bytes;
}

TEST(HidppBadReplies, MalformedRepliesAreBoundedAndNeverMisread) {
    const struct {
        const char* what;
        platform::sim::SimInputReport reply;
        std::optional<Bytes> result;
        double elapsed;
    } cases[] = {
        {"wrong feature index", {0x11, filled({0x01, 0x06, 0x26, 7}, 19)}, std::nullopt, 0.6},
        {"too short to match", {0x11, {0x01, 0x05}}, std::nullopt, 0.6},
        {"short report", {0x10, {0x01, 0x05, 0x26, 7, 8, 9}}, filled({7, 8, 9}, 16), 0},
        {"very long report", {0x12, filled({0x01, 0x05, 0x26}, 63, 1)}, Bytes(60, 1), 0},
        {"oversized delivery", {0x11, filled({0x11, 0x01, 0x05, 0x26}, 64, 2)}, Bytes(16, 2), 0},
    };
    for (const auto& c : cases) {
        HidppRig rig;
        rig.plug(std::make_shared<ScriptedModel>(std::vector{c.reply}));
        EXPECT_EQ(rig.io([&] { return rig.interface->call(0x01, 0x05, 2, {}); }), c.result)
            << c.what;
        EXPECT_DOUBLE_EQ(rig.world.clock.now(), c.elapsed) << c.what;
    }
}

TEST(HidppBadReplies, ADPIListThatNeverEndsStopsAfterThirtyTwoPages) {
    HidppRig rig;
    rig.plug(std::make_shared<ScriptedModel>(
        std::vector<platform::sim::SimInputReport>{{0x11, filled({0x01, 0x05, 0x16}, 19, 0x01)}}));
    const auto options = rig.io([&] { return rig.interface->dpiOptions(0x01, 0x05, 1, 1); });
    EXPECT_EQ(options, (std::vector<std::int64_t>{0x0101}));
    EXPECT_EQ(rig.sent().size(), 32u);
}

TEST(HidppBadReplies, AbsurdNameLengthIsCapped) {
    HidppRig rig;
    // Every answer: feature index 3, a length of 255 and name bytes.
    rig.plug(std::make_shared<ScriptedModel>(std::vector<platform::sim::SimInputReport>{
        {0x11, filled({0x01, 0x00, 0x06, 0x03}, 19, 'n')},
        {0x11, filled({0x01, 0x03, 0x06, 0xFF}, 19, 'n')},
        {0x11, filled({0x01, 0x03, 0x16}, 19, 'n')}}));
    const auto name = rig.io([&] { return rig.interface->deviceName(0x01); });
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 128u);
    EXPECT_EQ(rig.sent().size(), 2u + 8u);
}

}  // namespace
}  // namespace clikora
