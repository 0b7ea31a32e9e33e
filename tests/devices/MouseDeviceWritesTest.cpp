// Setting writes the devices page asks for: which are refused, with which text, and what a
// refusal leaves untouched.
#include <gtest/gtest.h>

#include "devices/DeviceManagerWorld.h"
#include "devices/MouseDeviceManager.h"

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

}  // namespace
}  // namespace clikora::testing
