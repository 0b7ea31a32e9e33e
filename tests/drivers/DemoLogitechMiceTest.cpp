// The demo mode's Logitech mice as the device manager meets them: a session per pointer
// interface, served by the vendor interface at the same location.
#include <gtest/gtest.h>

#include <atomic>

#include "drivers/MouseDeviceDriverFactory.h"
#include "fakes/SimHidWorld.h"
#include "platform/SerialQueue.h"
#include "platform/sim/mice/DemoLogitechMice.h"

namespace clikora {
namespace {

TEST(DemoLogitechMice, BothMiceAnswerThroughTheirSessions) {
    testing::SimHidWorld world;
    platform::SerialQueue queue("device-io", world.clock);
    plugDemoLogitechMice(world.bus);
    std::vector<std::shared_ptr<MouseDeviceDriver>> interfaces;
    std::vector<MouseDeviceTarget> targets;
    for (const auto& device : world.bus.devices()) {
        if (device->integerProperty("PrimaryUsagePage") == 0xFF00) {
            interfaces.push_back(
                MouseDeviceDriverFactory::make("logitech-hidpp", device, {world.clock}));
        } else {
            targets.push_back(
                {device, "pointer-" + std::to_string(targets.size()),
                 device->integerProperty("VendorID"), device->integerProperty("ProductID"),
                 *device->textProperty("Product"), device->integerProperty("LocationID")});
        }
    }
    ASSERT_EQ(interfaces.size(), 2u);
    ASSERT_EQ(targets.size(), 2u);
    std::map<std::string, MouseDriverMetrics> read;
    for (const auto& target : targets) {
        std::shared_ptr<MouseDeviceDriver> session;
        for (const auto& interface : interfaces) {
            if (interface->bindingScore(target) > 0) session = interface->makeSession(target);
        }
        ASSERT_TRUE(session) << target.productName;
        std::atomic<bool> done{false};
        queue.post([&] {
            read[target.productName] = session->readMetrics();
            done = true;
        });
        world.clock.settle();
        while (!done) world.clock.advance(0.6);
    }
    EXPECT_EQ(read["G502 HERO Gaming Mouse"].isConnected, true);
    EXPECT_EQ(read["G502 HERO Gaming Mouse"].dpi, 1600);
    EXPECT_EQ(read["G502 HERO Gaming Mouse"].pollingRateHz, 1000);
    // The lighting editor of the demo needs zones to edit.
    const auto& zones = read["G502 HERO Gaming Mouse"].lightingZones;
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->size(), 2u);
    EXPECT_EQ((*zones)[0].name, "Primary");
    EXPECT_EQ((*zones)[0].effect, MouseLightingEffect::solid);
    EXPECT_EQ((*zones)[0].color, (MouseLightingColor{0x00, 0xB4, 0xFF}));
    EXPECT_EQ((*zones)[1].name, "Logo");
    EXPECT_EQ((*zones)[1].effect, MouseLightingEffect::breathing);
    EXPECT_EQ((*zones)[1].durationMs, 4000);
    EXPECT_EQ(read["USB Receiver"].lightingZones, std::nullopt);
    EXPECT_EQ(read["USB Receiver"].isConnected, true);
    EXPECT_EQ(read["USB Receiver"].deviceName, "MX Master 3");
    EXPECT_EQ(read["USB Receiver"].batteryPercent, 75);
    EXPECT_EQ(read["USB Receiver"].dpi, 1000);
}

}  // namespace
}  // namespace clikora
