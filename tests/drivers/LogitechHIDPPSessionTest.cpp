// Per-mouse sessions: what is read when, the back-off of a mouse that does not answer, and the
// writes that go through them, all on the virtual clock.
#include <gtest/gtest.h>

#include "HidppRig.h"

namespace clikora {
namespace {

using testing::HidppRig;
using testing::SimHidppMouse;
using Fields = MouseDriverMetricFields;

testing::SimHidppMouseSpec wireless(std::vector<std::uint16_t> features = {0x0003, 0x0005, 0x1004,
                                                                           0x2201, 0x8061}) {
    auto spec = testing::fullMouse();
    spec.name = "MX Master 3";
    spec.transports = 0x04;
    spec.modelIDs = {0x4082};
    spec.features = std::move(features);
    return spec;
}

class HidppSession : public ::testing::Test {
protected:
    std::shared_ptr<MouseDeviceDriver> session(std::optional<std::int64_t> productID = 0x4099,
                                               std::string name = "G502 X PLUS") {
        return rig_.interface->makeSession(
            testing::mouseTarget(nullptr, "mouse", productID, std::move(name)));
    }
    MouseDriverMetrics read(MouseDeviceDriver& driver, Fields fields = Fields::all) {
        return rig_.io([&] { return driver.readMetrics(fields); });
    }
    double now() const { return rig_.world.clock.now(); }
    void advance(double seconds) { rig_.world.clock.advance(seconds); }
    HidppRig rig_;
};

TEST_F(HidppSession, FirstReadAsksForEverythingThenOnlyWhatIsDue) {
    auto mouse = rig_.plugDirect();
    auto s = session();
    const auto first = read(*s);
    EXPECT_EQ(first.isConnected, true);
    EXPECT_EQ(first.batteryPercent, 64);
    EXPECT_EQ(first.dpi, 800);
    EXPECT_EQ(first.pollingRateHz, 1000);
    EXPECT_EQ(first.deviceName, "G502 X PLUS");
    ASSERT_TRUE(first.dpiOptions);
    EXPECT_EQ(first.dpiOptions->size(), 14u);
    EXPECT_FALSE(first.lightingZones);
    EXPECT_EQ(s->pollingRateOptions(), (std::vector<std::int64_t>{125, 1000, 8000}));
    EXPECT_TRUE(s->canChangeDPI());
    EXPECT_FALSE(s->reportedConnectionType());

    advance(0.5);
    auto before = rig_.mark();
    auto cached = read(*s);
    EXPECT_EQ(rig_.mark(), before);
    EXPECT_EQ(cached.isConnected, std::nullopt);
    cached.isConnected = true;
    EXPECT_EQ(cached, first);

    // Only the DPI is due after 0.75 s, and the index found a moment ago is trusted.
    advance(0.25);
    before = rig_.mark();
    EXPECT_EQ(read(*s).isConnected, true);
    EXPECT_EQ(rig_.sent(before),
              (std::vector<testing::Bytes>{HidppRig::frame(0xFF, 5, 0x56, {0})}));

    // Asked every second: the DPI every time, the battery once a minute.
    const int batteryReads = mouse->requestCount(0x1004);
    const int dpiReads = mouse->requestCount(0x2202);
    for (int second = 0; second < 70; ++second) {
        advance(1);
        read(*s);
    }
    EXPECT_EQ(mouse->requestCount(0x1004), batteryReads + 1);
    EXPECT_EQ(mouse->requestCount(0x2202), dpiReads + 70);
}

TEST_F(HidppSession, ConnectionIsProbedOnlyAfterTenQuietSeconds) {
    rig_.plugDirect();
    auto s = session();
    read(*s);
    advance(3);
    auto before = rig_.mark();
    EXPECT_EQ(read(*s, Fields::connection), MouseDriverMetrics{});
    EXPECT_EQ(rig_.mark(), before);
    advance(7);
    const auto probed = read(*s, Fields::connection);
    EXPECT_GT(rig_.mark(), before);
    MouseDriverMetrics connected;
    connected.isConnected = true;
    EXPECT_EQ(probed, connected);
}

TEST_F(HidppSession, SilentMouseBacksOffUpToAMinuteAndAnAnswerEndsIt) {
    auto receiver = rig_.plugReceiver();
    auto s = session(0x4082, "MX Master 3");
    auto* hidpp = static_cast<LogitechHIDPPSession*>(s.get());
    for (double wait : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        const auto failed = read(*s);
        EXPECT_EQ(failed.isConnected, false);
        ASSERT_TRUE(hidpp->retryAfter());
        EXPECT_DOUBLE_EQ(*hidpp->retryAfter() - now(), wait);
        advance(wait - 0.5);
        const auto before = rig_.mark();
        EXPECT_EQ(read(*s).isConnected, false);
        EXPECT_EQ(rig_.mark(), before);
        advance(0.5);
    }
    receiver->pair(1, std::make_shared<SimHidppMouse>(wireless()));
    EXPECT_EQ(read(*s).isConnected, true);
    EXPECT_EQ(hidpp->retryAfter(), std::nullopt);
    EXPECT_EQ(s->reportedConnectionType(), MouseConnectionType::wirelessReceiver);
}

TEST_F(HidppSession, ASleepingReceiverMouseIsNotConnectedBecauseOfOptionsReadEarlier) {
    auto receiver = rig_.plugReceiver();
    receiver->pair(3, std::make_shared<SimHidppMouse>(wireless()));
    auto s = session(0x4082, "MX Master 3");
    auto* hidpp = static_cast<LogitechHIDPPSession*>(s.get());
    EXPECT_EQ(read(*s).isConnected, true);
    EXPECT_EQ(s->reportedConnectionType(), MouseConnectionType::wirelessReceiver);
    receiver->setAsleep(3, true);
    // Within the trust window the index is used without a ping; the mouse does not answer.
    advance(1);
    const auto asleep = read(*s);
    EXPECT_FALSE(rig_.interface->pollingRateOptions().empty());
    EXPECT_EQ(asleep.isConnected, false);
    EXPECT_EQ(asleep.dpi, 800);  // the cached value stays
    ASSERT_TRUE(hidpp->retryAfter());
    // After the window the index fails re-verification and the scan finds nothing either.
    advance(61);
    EXPECT_EQ(read(*s).isConnected, false);
    receiver->setAsleep(3, false);
    advance(10);
    EXPECT_EQ(read(*s).isConnected, true);
}

TEST_F(HidppSession, ASwitchedOffMouseBacksOffWhileAKeyboardOnItsReceiverAnswers) {
    auto receiver = rig_.plugReceiver();
    receiver->pair(1, std::make_shared<SimHidppMouse>(wireless()));
    testing::SimHidppMouseSpec keyboardSpec;
    keyboardSpec.name = "Wireless Keyboard K270";
    keyboardSpec.transports = 0x04;
    keyboardSpec.modelIDs = {0x4003};
    keyboardSpec.features = {0x0003, 0x0005, 0x1004};
    auto keyboard = std::make_shared<SimHidppMouse>(keyboardSpec);
    receiver->pair(2, keyboard);
    auto s = session(0x4082, "MX Master 3");
    auto* hidpp = static_cast<LogitechHIDPPSession*>(s.get());
    ASSERT_EQ(read(*s).isConnected, true);

    receiver->setSilent(1, true);
    advance(1);
    for (double wait : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        const auto off = read(*s);
        EXPECT_EQ(off.isConnected, false);
        EXPECT_EQ(off.dpi, 800);  // last known, not refreshed
        ASSERT_TRUE(hidpp->retryAfter());
        EXPECT_DOUBLE_EQ(*hidpp->retryAfter() - now(), wait);
        const auto before = rig_.mark();
        advance(wait - 0.5);
        EXPECT_EQ(read(*s).isConnected, false);
        // Only a read that asks for the connection is told about it.
        EXPECT_EQ(read(*s, Fields::dpi).isConnected, std::nullopt);
        EXPECT_EQ(rig_.mark(), before);
        advance(0.5);
    }
    // The scans that found only the keyboard asked it, and it answered every time.
    EXPECT_GT(keyboard->requestCount(0x0000), 0);

    receiver->setSilent(1, false);
    EXPECT_EQ(read(*s).isConnected, true);
    EXPECT_EQ(hidpp->retryAfter(), std::nullopt);
}

TEST_F(HidppSession, AMouseThatAnswersButBringsNothingBacksOffWithoutBeingCalledGone) {
    auto mouse = rig_.plugDirect();
    mouse->failFeature(0x1004, SimHidppMouse::kInvalidArgument);
    auto s = session();
    auto* hidpp = static_cast<LogitechHIDPPSession*>(s.get());
    const Fields batteryOnly({Fields::connection, Fields::battery});
    EXPECT_EQ(read(*s, batteryOnly).isConnected, std::nullopt);
    ASSERT_TRUE(hidpp->retryAfter());
    advance(1);
    EXPECT_EQ(read(*s, batteryOnly).isConnected, std::nullopt);
}

TEST_F(HidppSession, WritesNeedKnownOptionsAndRefreshTheCache) {
    auto mouse = rig_.plugDirect();
    auto s = session();
    EXPECT_FALSE(rig_.io([&] { return s->setDPI(1600, {800, 1600}); }));
    EXPECT_FALSE(rig_.io([&] { return s->setPollingRate(1000); }));
    EXPECT_FALSE(rig_.io([&] { return s->setLighting(MouseLightingZone{}); }));
    EXPECT_TRUE(rig_.sent().empty());

    read(*s, Fields::capabilities);
    EXPECT_TRUE(rig_.io([&] { return s->setDPI(1600, {800, 1600}); }));
    EXPECT_EQ(mouse->dpi(), 1600);
    auto before = rig_.mark();
    EXPECT_EQ(read(*s, Fields::dpi).dpi, 1600);  // written just now: not due
    EXPECT_EQ(rig_.mark(), before);
    EXPECT_TRUE(rig_.io([&] { return s->setDPI(800, {800, 1600}); }));
    EXPECT_EQ(read(*s, Fields::capabilities).dpiOptions, (std::vector<std::int64_t>{800, 1600}));

    before = rig_.mark();
    EXPECT_FALSE(rig_.io([&] { return s->setPollingRate(333); }));
    EXPECT_EQ(rig_.mark(), before);
    EXPECT_TRUE(rig_.io([&] { return s->setPollingRate(8000); }));
    EXPECT_EQ(mouse->rateIndex(), 6);
    EXPECT_EQ(read(*s, Fields::pollingRate).pollingRateHz, 8000);
    EXPECT_EQ(rig_.io([&] { return s->verifyRoundTrip(MouseDriverSetting::dpi); }),
              MouseDriverVerificationResult::confirmed);
}

TEST_F(HidppSession, KnownFieldsAreNotAskedAgain) {
    auto spec = testing::fullMouse();
    spec.features = {0x0003, 0x0005, 0x8061};
    auto mouse = rig_.plugDirect(spec);
    auto s = session();
    const auto first = read(*s, Fields({Fields::capabilities, Fields::name}));
    EXPECT_EQ(first.dpiOptions, std::nullopt);
    EXPECT_EQ(first.deviceName, "G502 X PLUS");
    EXPECT_FALSE(s->canChangeDPI());
    EXPECT_TRUE(s->canChangePollingRate());
    const int nameReads = mouse->requestCount(0x0005);
    const auto before = rig_.mark();
    for (int minute = 0; minute < 3; ++minute) {
        advance(61);
        EXPECT_EQ(read(*s, Fields({Fields::capabilities, Fields::name})).deviceName, "G502 X PLUS");
    }
    EXPECT_EQ(mouse->requestCount(0x0005), nameReads);
    EXPECT_EQ(rig_.mark(), before);
}

TEST_F(HidppSession, TwoMiceOnANoisyReceiverEachGetTheirOwnValues) {
    auto receiver = rig_.plugReceiver();
    receiver->setNoise(true);
    auto first = wireless();
    first.dpi = 1200;
    auto second = testing::fullMouse();
    second.transports = 0x04;
    second.modelIDs = {0x4099};
    second.dpi = 400;
    receiver->pair(1, std::make_shared<SimHidppMouse>(first));
    receiver->pair(2, std::make_shared<SimHidppMouse>(second));
    auto a = session(0x4082, "MX Master 3");
    auto b =
        rig_.interface->makeSession(testing::mouseTarget(nullptr, "other", 0x4099, "G502 X PLUS"));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(read(*a).dpi, 1200);
        EXPECT_EQ(read(*b).dpi, 400);
        advance(1);
    }
    EXPECT_EQ(read(*a).deviceName, "MX Master 3");
    EXPECT_EQ(read(*b).deviceName, "G502 X PLUS");
    EXPECT_EQ(a->pollingRateOptions(), (std::vector<std::int64_t>{125, 1000, 8000}));
    EXPECT_EQ(a->reportedConnectionType(), MouseConnectionType::wirelessReceiver);
}

TEST_F(HidppSession, WithoutItsInterfaceASessionAnswersFromItsTarget) {
    rig_.plugDirect();
    auto s = session();
    rig_.interface.reset();
    MouseDriverMetrics gone;
    gone.isConnected = false;
    EXPECT_EQ(read(*s), gone);
    EXPECT_EQ(s->verifyRoundTrip(MouseDriverSetting::dpi),
              MouseDriverVerificationResult::unavailable);
    EXPECT_FALSE(s->setDPI(800, {800}));
    EXPECT_EQ(s->probeLog(), nullptr);
    EXPECT_EQ(s->sessionKey(), "logitech-hidpp|336592896|mouse");
}

}  // namespace
}  // namespace clikora
