// Round trips that must succeed before DPI and polling-rate writes go to a mouse: what each
// outcome leaves behind, when the next batch may start, and which outcomes come too late.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/MouseDeviceManager.h"
#include "devices/RazerVerificationWorld.h"

namespace clikora::testing {
namespace {

using platform::sim::SimRazerMouse;
using Outcome = MouseDriverVerificationResult;

struct TransitionCase {
    const char* name;
    std::vector<Outcome> batches;
    std::optional<bool> result;
    int attempts;
    bool writesAllowed;
    bool delayed;  // the last batch left a 10-second wait behind
};

// One setting from Not concluded through its batches; every final state stays as it is however
// the mouse would answer later.
TEST(MouseDeviceVerificationStates, EachOutcomeMovesTheSettingAsTheTableSays) {
    const std::vector<TransitionCase> cases{
        {"confirmed", {Outcome::confirmed}, true, 0, true, false},
        {"rejected", {Outcome::rejected}, false, 0, false, false},
        {"one inconclusive", {Outcome::unavailable}, std::nullopt, 1, false, true},
        {"inconclusive, then confirmed",
         {Outcome::unavailable, Outcome::confirmed},
         true,
         1,
         true,
         false},
        {"inconclusive twice, then rejected",
         {Outcome::unavailable, Outcome::unavailable, Outcome::rejected},
         false,
         2,
         false,
         false},
        {"given up after three inconclusive",
         {Outcome::unavailable, Outcome::unavailable, Outcome::unavailable},
         std::nullopt,
         3,
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RazerVerificationWorld world;
        world.watchNameOnly();
        for (const auto outcome : c.batches) {
            world.answerPollingRoundTrips(outcome);
            ASSERT_TRUE(world.runOneBatch());
        }
        const auto state = world.state();
        EXPECT_EQ(world.result(Setting::pollingRate), c.result);
        EXPECT_EQ(world.attempts(Setting::pollingRate), c.attempts);
        EXPECT_EQ(state.retryAfter.has_value(), c.delayed);
        EXPECT_FALSE(state.inProgress);
        EXPECT_EQ(world.roundTrips(Setting::pollingRate), int(c.batches.size()));
        // The device value follows the write gate after every completion.
        EXPECT_EQ(world.find(world.id)->canChangePollingRate, c.writesAllowed);
        EXPECT_EQ(world.manager->writeAllowed(Setting::pollingRate, world.id, world.driver().get()),
                  c.writesAllowed);

        const bool concluded = c.result.has_value() || c.attempts == 3;
        world.answerPollingRoundTrips(c.result == true ? Outcome::rejected : Outcome::confirmed);
        EXPECT_EQ(world.runOneBatch(), !concluded);
        if (!concluded) continue;
        EXPECT_EQ(world.state(), state);
        EXPECT_EQ(world.roundTrips(Setting::pollingRate), int(c.batches.size()));
        world.manager->setPollingRate(500, world.id);
        if (c.writesAllowed) {
            EXPECT_EQ(world.manager->updateError.get(), std::nullopt);
        } else {
            EXPECT_EQ(world.manager->updateError.get(), "This mouse did not confirm the change.");
        }
    }
}

TEST(MouseDeviceVerificationStates, OnlyVerifiedRoundTripDriversWithSupportedSettingsArePending) {
    struct ScriptedDriver final : MouseDeviceDriver {
        MouseDriverWritePolicy policy;
        bool dpi;
        bool pollingRate;
        ScriptedDriver(MouseDriverWritePolicy policy, bool dpi, bool pollingRate)
            : policy(policy), dpi(dpi), pollingRate(pollingRate) {}
        std::string driverID() const override { return "scripted"; }
        std::int64_t locationID() const override { return 1; }
        bool canChangeDPI() const override { return dpi; }
        bool canChangePollingRate() const override { return pollingRate; }
        MouseDriverWritePolicy writePolicy() const override { return policy; }
        bool represents(const platform::HidDevice&) const override { return false; }
        MouseDriverMetrics readMetrics() override { return {}; }
        MouseDriverMetrics readMetrics(MouseDriverMetricFields) override { return {}; }
    };
    using Policy = MouseDriverWritePolicy;
    struct Case {
        Policy policy;
        bool dpi;
        bool pollingRate;
        std::vector<Setting> pending;
    };
    const std::vector<Case> cases{
        {Policy::runtimeCapabilities, true, true, {}},
        {Policy::verifiedRoundTrip, false, false, {}},
        {Policy::verifiedRoundTrip, false, true, {Setting::pollingRate}},
        {Policy::verifiedRoundTrip, true, false, {Setting::dpi}},
        {Policy::verifiedRoundTrip, true, true, {Setting::dpi, Setting::pollingRate}},
    };
    DeviceManagerWorld world;
    world.start();
    for (const auto& c : cases) {
        const ScriptedDriver driver(c.policy, c.dpi, c.pollingRate);
        EXPECT_EQ(world.manager->pendingVerificationSettings("any", driver), c.pending);
    }
}

TEST(MouseDeviceVerificationStates, AMouseWithNothingToVerifyGetsNoBatchAndNoEntry) {
    // Razer's own catalog entry names no polling rates, and a menu bar that shows only the name
    // never learns the stages: the driver supports neither write yet.
    DeviceManagerWorld world;
    auto interface = world.plugRazerInterface(0x100, 0x84);
    interface->setModel(std::make_shared<SimRazerMouse>(SimRazerMouse::Setup{}));
    world.plugRazerMouse("R1", 0x84, 0x100);
    world.start();
    world.settle();
    const std::string id = "serial|5426|132|R1";
    world.manager->addDevice(id);
    for (auto field : {MenuBarDeviceInfoField::battery, MenuBarDeviceInfoField::dpi,
                       MenuBarDeviceInfoField::pollingRate}) {
        world.manager->setMenuBarInfoFieldVisible(field, false, id);
    }
    world.manager->setMenuBarUpdateDeviceIDs({id});
    world.clock.advance(5);
    ASSERT_NE(world.manager->driversByDeviceID().count(id), 0u);
    EXPECT_TRUE(world.manager->writeVerifications().empty());
}

class MouseDeviceVerificationTest : public ::testing::Test, protected RazerVerificationWorld {};

TEST_F(MouseDeviceVerificationTest, AnInconclusiveSettingDelaysTheNextBatchOfTheMouseByTenSeconds) {
    const auto idle = clock.pendingTimerCount();
    // The devices page reads the stages, so the first batch holds both settings.
    answerPollingRoundTrips(Outcome::unavailable);
    manager->setLiveUpdateDeviceID(id);
    ASSERT_TRUE(runOneBatch());
    EXPECT_EQ(result(Setting::dpi), true);
    EXPECT_EQ(result(Setting::pollingRate), std::nullopt);
    EXPECT_EQ(attempts(Setting::pollingRate), 1);
    ASSERT_TRUE(state().retryAfter);
    EXPECT_TRUE(find(id)->canChangeDPI);
    EXPECT_FALSE(find(id)->canChangePollingRate);
    EXPECT_TRUE(manager->setDPI(800, id));
    clock.advance(0.1);

    // The wait is a time to compare with, not a timer: only the live timer exists.
    EXPECT_EQ(clock.pendingTimerCount(), idle + 1);
    answerPollingRoundTrips(Outcome::confirmed);
    const double retryAfter = *state().retryAfter;
    clock.advance(retryAfter - clock.now() - 0.01);
    EXPECT_EQ(roundTrips(Setting::pollingRate), 1);
    EXPECT_FALSE(state().inProgress);
    ASSERT_TRUE(runOneBatch(1.5));
    // The next live read starts a batch of the polling rate alone.
    EXPECT_EQ(result(Setting::pollingRate), true);
    EXPECT_EQ(roundTrips(Setting::dpi), 1);
    EXPECT_EQ(roundTrips(Setting::pollingRate), 2);
    EXPECT_FALSE(state().retryAfter);
    EXPECT_TRUE(find(id)->canChangePollingRate);

    // Nothing left to verify: live reads go on, round trips do not.
    const double finished = clock.absoluteSeconds();
    clock.advance(20);
    EXPECT_EQ(roundTrips(Setting::dpi, finished) + roundTrips(Setting::pollingRate, finished), 0);
    // And once nothing watches, no timer is left and the mouse hears nothing more.
    manager->setLiveUpdateDeviceID(std::nullopt);
    EXPECT_EQ(clock.pendingTimerCount(), idle);
    const auto heard = driver()->probeLog()->entries();
    clock.advance(30);
    EXPECT_EQ(clock.pendingTimerCount(), idle);
    EXPECT_EQ(driver()->probeLog()->entries(), heard);
}

TEST_F(MouseDeviceVerificationTest, InconclusiveRoundTripsBackOffAndStopAfterThree) {
    // Every exchange fails: reads stay inconclusive and never say the mouse is disconnected.
    mouse->inject(SimRazerMouse::Fault::failure);
    manager->setMenuBarUpdateDeviceIDs({id});
    settle();
    struct Step {
        double advance;
        int attempts;
    };
    // The first read comes at once, then one every second. The next batch waits 10 s from the
    // end of an inconclusive one, and the mouse's answer waits end it just after the read that
    // started it: the read 10 s later is still too early.
    const std::vector<Step> steps{{1, 1}, {5, 1}, {5, 1}, {1, 2}, {10, 2}, {1, 3}, {30, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.advance);
        clock.advance(step.advance);
        settle();
        EXPECT_EQ(attempts(Setting::pollingRate), step.attempts);
        EXPECT_EQ(result(Setting::pollingRate), std::nullopt);
        EXPECT_FALSE(find(id)->canChangePollingRate);
    }
    // Given up: a mouse that answers again is not asked a fourth time.
    mouse->clearFaults();
    clock.advance(20);
    settle();
    EXPECT_EQ(attempts(Setting::pollingRate), 3);
    EXPECT_EQ(result(Setting::pollingRate), std::nullopt);
    EXPECT_FALSE(find(id)->canChangePollingRate);
}

TEST_F(MouseDeviceVerificationTest, AnOutcomeOfAReplacedDriverIsDroppedEvenUnderTheSameSessionKey) {
    watchNameOnly();
    ASSERT_TRUE(untilBatchInFlight());
    const auto old = driver();
    // The vendor interface comes back as a new device: a new driver object, the same key.
    bus.unplug(interface);
    plugRazerInterface(0x100, 0x84)->setModel(mouse);
    settle();
    ASSERT_NE(driver(), old);
    EXPECT_EQ(driver()->sessionKey(), old->sessionKey());
    EXPECT_TRUE(state().inProgress);

    // The old batch ends on a device that is gone; counted, it would delay the next batch.
    for (int step = 0; step < 100 && state().inProgress; ++step) clock.advance(0.01);
    EXPECT_FALSE(state().inProgress);
    EXPECT_EQ(attempts(Setting::pollingRate), 0);
    EXPECT_FALSE(state().retryAfter);
    EXPECT_EQ(result(Setting::pollingRate), std::nullopt);

    // The new driver gets its own round trip at the next live read.
    ASSERT_TRUE(runOneBatch(1.5));
    EXPECT_EQ(result(Setting::pollingRate), true);
    EXPECT_EQ(attempts(Setting::pollingRate), 0);
}

TEST_F(MouseDeviceVerificationTest,
       AMouseThatLeavesMidBatchNeitherBlocksLaterBatchesNorKeepsTheOutcome) {
    watchNameOnly();
    ASSERT_TRUE(untilBatchInFlight());
    const auto served = driver();
    bus.unplug(mousePointer);
    settle();
    ASSERT_EQ(find(id), nullptr);
    // The batch is still on the device I/O queue, but no longer holds up the mouse.
    EXPECT_FALSE(state().inProgress);

    // The round trip works, yet the mouse has no driver when its outcome arrives.
    clock.advance(0.5);
    EXPECT_EQ(result(Setting::pollingRate), std::nullopt);
    EXPECT_EQ(attempts(Setting::pollingRate), 0);
    EXPECT_EQ(roundTripsOf(*served, Setting::pollingRate), 1);

    // Back under the same identifier, it is verified at its next live read.
    mousePointer = plugRazerMouse("R1", 0x84, 0x100);
    settle();
    ASSERT_NE(find(id), nullptr);
    clock.advance(1.5);
    EXPECT_EQ(result(Setting::pollingRate), true);
    EXPECT_TRUE(find(id)->canChangePollingRate);
}

}  // namespace
}  // namespace clikora::testing
