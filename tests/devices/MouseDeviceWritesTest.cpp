// Setting writes the devices page asks for: which are refused, with which text, and what a
// refusal leaves untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "devices/DeviceManagerWorld.h"
#include "devices/MouseDeviceManager.h"
#include "devices/RazerVerificationWorld.h"
#include "fakes/LitHidppMouse.h"
#include "platform/sim/mice/SimHidppMouse.h"

namespace clikora::testing {
namespace {

class MouseDeviceWritesTest : public ::testing::Test, protected DeviceManagerWorld {
protected:
    void SetUp() override {
        plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}, {"DPI", 1600}});
        plugRazerInterface(0x100, 0x84);
        plugRazerMouse("R1", 0x84, 0x100);
        start();
        settle();
        plain = "serial|0|0|P";
        for (const auto& device : devices()) {
            if (device.productName == "Plain Mouse") plain = device.id;
        }
    }
    std::string plain;
    const std::string razer = "serial|5426|132|R1";
};

TEST_F(MouseDeviceWritesTest, RefusalsPublishTheirTextAndSendNothingToTheMouse) {
    struct Case {
        const char* name;
        std::function<bool(MouseDeviceManager&)> write;
        std::string text;
    };
    MouseLightingZone zone;
    zone.id = 1;
    zone.effect = MouseLightingEffect::solid;
    const std::vector<Case> cases{
        {"DPI of a mouse not listed", [](auto& m) { return m.setDPI(800, "gone"); },
         "The mouse is no longer connected."},
        {"polling rate of a mouse not listed",
         [](auto& m) {
             m.setPollingRate(500, "gone");
             return false;
         },
         "The mouse is no longer connected."},
        {"lighting of a mouse not listed", [&](auto& m) { return m.setLighting(zone, "gone"); },
         "The mouse is no longer connected."},
        {"DPI without a driver", [&](auto& m) { return m.setDPI(1600, plain); },
         "This mouse did not confirm the change."},
        {"polling rate without a driver",
         [&](auto& m) {
             m.setPollingRate(500, plain);
             return false;
         },
         "This mouse did not confirm the change."},
        // Listed with no connection state yet: present, but its round trip is unconfirmed.
        {"DPI before the round trip was confirmed", [&](auto& m) { return m.setDPI(800, razer); },
         "This mouse did not confirm the change."},
        {"lighting of a zone the mouse does not have",
         [&](auto& m) { return m.setLighting(zone, razer); },
         "Lighting changes are not supported by this mouse."},
        {"lighting without a driver", [&](auto& m) { return m.setLighting(zone, plain); },
         "Lighting changes are not supported by this mouse."},
    };
    const auto before = devices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->clearUpdateError();
        EXPECT_FALSE(c.write(*manager));
        EXPECT_EQ(manager->updateError.get(), c.text);
        settle();
        EXPECT_EQ(devices(), before);
    }
    manager->clearUpdateError();
    EXPECT_EQ(manager->updateError.get(), std::nullopt);
}

TEST_F(MouseDeviceWritesTest, ThePollingRatesOfferedIncludeTheCurrentOne) {
    auto device = *find(plain);
    EXPECT_TRUE(manager->pollingRateOptions(device).empty());
    device.pollingRateHz = 250;
    EXPECT_EQ(manager->pollingRateOptions(device), (std::vector<std::int64_t>{250}));
    // A driver that has not learnt the mouse's rates yet offers only the current one, which
    // the write then refuses.
    auto withDriver = *find(razer);
    withDriver.pollingRateHz = 1000;
    EXPECT_EQ(manager->pollingRateOptions(withDriver), (std::vector<std::int64_t>{1000}));
}

// The Razer mouse with both round trips confirmed, so that its writes go to the mouse.
class MouseDeviceVerifiedWritesTest : public ::testing::Test, protected RazerVerificationWorld {
protected:
    void SetUp() override {
        confirmWrites();
        ASSERT_TRUE(find(id)->canChangeDPI);
        ASSERT_TRUE(find(id)->canChangePollingRate);
    }
    // Advances in small steps until `done` holds; false when it never did within 2 s.
    template <class Done>
    bool until(Done done) {
        for (int step = 0; step < 200 && !done(); ++step) clock.advance(0.01);
        return done();
    }
};

TEST_F(MouseDeviceVerifiedWritesTest, AWriteTheMouseRefusesPublishesItsTextAndChangesNothing) {
    struct Case {
        const char* name;
        std::pair<std::uint8_t, std::uint8_t> failing;
        std::function<void(MouseDeviceManager&)> write;
        std::string text;
    };
    const std::vector<Case> cases{
        {"DPI", kStageTableWrite, [&](auto& m) { EXPECT_TRUE(m.setDPI(1600, id)); },
         "This mouse did not accept the DPI change."},
        {"polling rate", kPollingWrite, [&](auto& m) { m.setPollingRate(500, id); },
         "This mouse did not accept the polling-rate change."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = *find(id);
        const auto cached = manager->cachedMetrics().at(id);
        mouse->clearFaults();
        mouse->inject(Razer::Fault::failure, Razer::kAlways, c.failing);
        // An earlier refusal is cleared the moment a request goes to the mouse.
        EXPECT_FALSE(manager->setDPI(800, "gone"));
        c.write(*manager);
        EXPECT_EQ(manager->updateError.get(), std::nullopt);
        ASSERT_TRUE(until([&] { return manager->updateError.get().has_value(); }));
        EXPECT_EQ(manager->updateError.get(), c.text);
        clock.advance(1);
        EXPECT_EQ(*find(id), before);
        EXPECT_EQ(manager->cachedMetrics().at(id), cached);
    }
    EXPECT_EQ(mouse->currentDPI().x, 800);
    EXPECT_EQ(mouse->pollingRateHz(), 1000);
}

TEST_F(MouseDeviceVerifiedWritesTest, ANewPollingRateIsShownAndReadAgainAFractionOfASecondLater) {
    const auto dpiQueriesSince = [&](double since) {
        const auto log = driver()->probeLog()->entries();
        const auto label = "class 0x04 id 0x85";
        return std::count_if(log.begin(), log.end(), [&](const ProbeLog::Entry& entry) {
            return entry.direction == ProbeLog::Direction::sent && entry.label == label &&
                   entry.date.timeIntervalSinceReferenceDate >= since;
        });
    };
    // The menu bar reads the DPI at once and then once a second; the request goes out late in
    // that second, so that only the refresh after the write can read the DPI before the tick.
    manager->setMenuBarUpdateDeviceIDs({id});
    clock.advance(0.62);
    const auto timers = clock.pendingTimerCount();
    const auto before = *find(id);
    manager->setPollingRate(500, id);
    ASSERT_TRUE(until([&] { return find(id)->pollingRateHz == 500; }));
    EXPECT_EQ(mouse->pollingRateHz(), 500);
    EXPECT_EQ(manager->updateError.get(), std::nullopt);
    auto expected = before;
    expected.pollingRateHz = 500;
    EXPECT_EQ(*find(id), expected);

    const double answered = clock.absoluteSeconds();
    EXPECT_EQ(clock.pendingTimerCount(), timers + 1);
    clock.advance(0.13);
    EXPECT_EQ(dpiQueriesSince(answered), 0);
    EXPECT_EQ(clock.pendingTimerCount(), timers + 1);
    clock.advance(0.03);
    EXPECT_EQ(dpiQueriesSince(answered), 1);
    // Once that read is over, the refresh has left no timer of its own behind.
    clock.advance(0.1);
    EXPECT_EQ(clock.pendingTimerCount(), timers);
}

TEST_F(MouseDeviceVerifiedWritesTest, AnAnswerCountsOnlyWhileTheMouseKeepsItsDriverSession) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> location;  // of the mouse and its vendor interface afterwards
        bool applied;
    };
    const std::vector<Case> cases{
        {"a new driver under the same key", 0x100, true},
        {"a driver under another key", 0x200, false},
        {"no driver", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RazerVerificationWorld world;
        world.confirmWrites();
        const auto old = world.driver();
        ASSERT_TRUE(world.manager->setDPI(800, world.id));
        // The write waits for the mouse's answer when the mouse moves: the old interface is gone,
        // so the old driver's answer is no.
        world.settle();
        world.bus.unplug(world.interface);
        if (c.location) {
            world.bus.unplug(world.mousePointer);
            world.plugRazerInterface(*c.location, 0x84)->setModel(world.mouse);
            world.plugRazerMouse("R1", 0x84, *c.location);
        }
        world.settle();
        ASSERT_NE(world.find(world.id), nullptr);
        ASSERT_NE(world.driver(), old);
        world.clock.advance(1);
        EXPECT_EQ(world.manager->updateError.get(),
                  c.applied
                      ? std::optional<std::string>("This mouse did not accept the DPI change.")
                      : std::nullopt);
    }
}

// A HID++ mouse on a cable with one LED zone that can be off or solid.
TEST(MouseDeviceLightingWriteTest, ALightingChangeTheMouseRefusesPublishesItsText) {
    DeviceManagerWorld world;
    auto firmware = plugLitHidppMouse(world.bus, {0x0000, 0x0001});
    world.manager = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
        &world.bus, world.loop, world.clock, world.defaults, DeviceManagerWorld::hidppCatalog()});
    world.settle();
    ASSERT_EQ(world.devices().size(), 1u);
    const auto id = world.devices()[0].id;
    world.manager->addDevice(id);
    world.manager->setLiveUpdateDeviceID(id);
    for (int step = 0; step < 50 && world.find(id)->lightingZones.empty(); ++step) {
        world.clock.advance(0.1);
    }
    ASSERT_EQ(world.find(id)->lightingZones.size(), 1u);
    world.manager->setLiveUpdateDeviceID(std::nullopt);
    world.clock.advance(1);

    auto zone = world.find(id)->lightingZones[0];
    zone.effect = zone.effect == MouseLightingEffect::off ? MouseLightingEffect::solid
                                                          : MouseLightingEffect::off;
    const auto before = *world.find(id);
    firmware->failFeature(0x8070, platform::sim::SimHidppMouse::kInvalidArgument);
    EXPECT_TRUE(world.manager->setLighting(zone, id));
    world.clock.advance(2);
    EXPECT_EQ(world.manager->updateError.get(), "This mouse did not accept the lighting change.");
    EXPECT_EQ(*world.find(id), before);
}

}  // namespace
}  // namespace clikora::testing
