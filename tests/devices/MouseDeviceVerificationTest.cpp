// Round trips that must succeed before DPI and polling-rate writes go to a mouse.
#include <gtest/gtest.h>

#include "devices/DeviceManagerWorld.h"
#include "devices/MouseDeviceManager.h"
#include "platform/sim/mice/SimRazerMouse.h"

namespace clikora::testing {
namespace {

using platform::sim::SimRazerMouse;
using Setting = MouseDriverSetting;

// A USB Razer mouse whose polling rates the catalog names, so that the polling rate needs a
// round trip before the mouse has answered anything.
class MouseDeviceVerificationTest : public ::testing::Test, protected DeviceManagerWorld {
protected:
    void SetUp() override {
        auto interface = plugRazerInterface(0x100, 0x84);
        interface->setModel(mouse);
        plugRazerMouse("R1", 0x84, 0x100);
        auto loaded = DeviceCatalog::load(R"({
          "schemaVersion": 2,
          "protocolFamilies": [
            {"id": "razer-feature-90", "driver": "razer-vendor-90",
             "pollingRateOptions": [125, 500, 1000],
             "match": {"bus": "usb", "vendorID": "0x1532", "featureReportSize": 90}}
          ],
          "devices": [
            {"id": "razer-test-84", "name": "Razer Test Mouse", "driver": "razer-vendor-90",
             "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0084"}}
          ]
        })");
        manager = std::make_unique<MouseDeviceManager>(
            MouseDeviceManagerDependencies{&bus, loop, clock, defaults, loaded.value()});
        settle();
        ASSERT_NE(find(id), nullptr);
        manager->addDevice(id);
    }
    int attempts(Setting setting) const {
        const auto entry = manager->verificationAttempts().find(id);
        if (entry == manager->verificationAttempts().end()) return 0;
        const auto count = entry->second.find(setting);
        return count == entry->second.end() ? 0 : count->second;
    }
    std::optional<bool> result(Setting setting) const {
        const auto entry = manager->verifiedWrites().find(id);
        if (entry == manager->verifiedWrites().end()) return std::nullopt;
        const auto found = entry->second.find(setting);
        if (found == entry->second.end()) return std::nullopt;
        return found->second;
    }
    std::shared_ptr<SimRazerMouse> mouse = std::make_shared<SimRazerMouse>(SimRazerMouse::Setup{});
    const std::string id = "serial|5426|132|R1";
};

TEST_F(MouseDeviceVerificationTest, InconclusiveRoundTripsBackOffAndStopAfterThree) {
    // Every exchange fails: reads stay inconclusive and never say the mouse is disconnected.
    mouse->inject(SimRazerMouse::Fault::failure);
    manager->setMenuBarUpdateDeviceIDs({id});
    settle();
    struct Step {
        double advance;
        int attempts;
    };
    // The first read comes a second after watching starts, then one every second. The next
    // batch waits 10 s from the end of an inconclusive one, and the mouse's answer waits end it
    // just after the read that started it: the read 10 s later is still too early.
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

TEST_F(MouseDeviceVerificationTest, AConfirmationAfterAnInconclusiveTryAllowsWrites) {
    mouse->inject(SimRazerMouse::Fault::failure);
    manager->setMenuBarUpdateDeviceIDs({id});
    clock.advance(1);
    settle();
    EXPECT_EQ(attempts(Setting::pollingRate), 1);
    mouse->clearFaults();
    clock.advance(5);
    settle();
    EXPECT_EQ(result(Setting::pollingRate), std::nullopt);
    clock.advance(6);
    settle();
    EXPECT_EQ(result(Setting::pollingRate), true);
    EXPECT_TRUE(find(id)->canChangePollingRate);
    EXPECT_EQ(attempts(Setting::pollingRate), 1);
}

}  // namespace
}  // namespace clikora::testing
