// How each driver kind scores mice and hands out sessions.
#include <gtest/gtest.h>

#include "drivers/MouseDeviceDriverFactory.h"
#include "drivers/logitech/LogitechHIDPPInterface.h"
#include "fakes/SimHidWorld.h"

namespace clikora {
namespace {

class DriverBinding : public ::testing::Test {
protected:
    std::shared_ptr<MouseDeviceDriver> make(const char* id,
                                            platform::PropertyValue::Dictionary properties,
                                            platform::HidDeviceRef* device = nullptr) {
        auto made = world_.device(std::move(properties));
        if (device) *device = made;
        return MouseDeviceDriverFactory::make(id, made, {world_.clock});
    }
    MouseDeviceTarget target(platform::HidDeviceRef device, std::string identifier,
                             std::optional<std::int64_t> vendor,
                             std::optional<std::int64_t> product,
                             std::optional<std::int64_t> location) {
        return {std::move(device), std::move(identifier), vendor, product, "Mouse", location};
    }
    testing::SimHidWorld world_;
};

TEST_F(DriverBinding, LogitechInterfaceServesEachMouseAtItsLocationThroughItsOwnSession) {
    platform::HidDeviceRef interfaceDevice;
    auto interface =
        make("logitech-hidpp", {{"LocationID", 0x14100000}, {"MaxOutputReportSize", 20}},
             &interfaceDevice);
    ASSERT_TRUE(interface);
    auto mouse = world_.device({});
    const auto first = target(mouse, "physical|a", 0x046D, 0x4082, 0x14100000);
    const auto second = target(world_.device({}), "physical|b", 0x046D, 0x407F, 0x14100000);
    EXPECT_EQ(interface->bindingScore(first), 80);
    EXPECT_EQ(interface->bindingScore(target(interfaceDevice, "x", 0x046D, 1, 0x14100000)), 100);
    EXPECT_EQ(interface->bindingScore(target(mouse, "x", 0x1532, 1, 0x14100000)), 0);
    EXPECT_EQ(interface->bindingScore(target(mouse, "x", 0x046D, 1, 0x14200000)), 0);
    EXPECT_EQ(interface->bindingScore(target(mouse, "x", 0x046D, 1, std::nullopt)), 0);
    EXPECT_FALSE(interface->makeSession(target(mouse, "x", 0x1532, 1, 0x14100000)));

    auto session = interface->makeSession(first);
    ASSERT_TRUE(session);
    EXPECT_NE(session, interface);
    EXPECT_EQ(interface->makeSession(first), session);
    auto other = interface->makeSession(second);
    EXPECT_NE(other, session);
    EXPECT_EQ(session->sessionKey(), "logitech-hidpp|336592896|physical|a");
    EXPECT_EQ(interface->sessionKey(), "logitech-hidpp|336592896");
    EXPECT_EQ(session->probeLog(), interface->probeLog());
    EXPECT_TRUE(session->reportsConnectionState());
    EXPECT_TRUE(session->represents(*mouse));
    EXPECT_TRUE(interface->represents(*interfaceDevice));
    EXPECT_FALSE(interface->represents(*mouse));

    // The session holds its interface weakly; without it, it falls back on the target.
    interface.reset();
    EXPECT_EQ(session->probeLog(), nullptr);
    EXPECT_EQ(session->locationID(), 0x14100000);
    EXPECT_EQ(interfaceDevice.use_count(), 1);
}

TEST_F(DriverBinding, RazerScoresItsOwnDeviceThenTheSameProductAtItsLocation) {
    platform::HidDeviceRef own;
    auto driver =
        make("razer-vendor-90",
             {{"LocationID", 9}, {"MaxFeatureReportSize", 90}, {"ProductID", 0x84}}, &own);
    ASSERT_TRUE(driver);
    auto mouse = world_.device({});
    EXPECT_EQ(driver->bindingScore(target(own, "x", 1, 1, 1)), 100);
    EXPECT_EQ(driver->bindingScore(target(mouse, "x", 0x1532, 0x84, 9)), 90);
    EXPECT_EQ(driver->bindingScore(target(mouse, "x", 0x1532, 0x85, 9)), 0);
    EXPECT_EQ(driver->bindingScore(target(mouse, "x", 0x1532, std::nullopt, 9)), 0);
    EXPECT_EQ(driver->bindingScore(target(mouse, "x", 0x046D, 0x84, 9)), 0);
    EXPECT_EQ(driver->bindingScore(target(mouse, "x", 0x1532, 0x84, 8)), 0);
    EXPECT_EQ(driver->makeSession(target(mouse, "x", 0x1532, 0x84, 9)), driver);

    // Two absent products count as equal.
    auto noProduct = make("razer-vendor-90", {{"LocationID", 9}, {"MaxFeatureReportSize", 90}});
    EXPECT_EQ(noProduct->bindingScore(target(mouse, "x", 0x1532, std::nullopt, 9)), 90);
    EXPECT_EQ(noProduct->sessionKey(), "razer-vendor-90|9");
}

TEST_F(DriverBinding, SteelSeriesPrefersItsVendorUsagePage) {
    platform::HidDeviceRef own;
    auto vendorPage = make("steelseries",
                           {{"LocationID", 3},
                            {"MaxOutputReportSize", 64},
                            {"ProductID", 0x1720},
                            {"PrimaryUsagePage", 0xFFC0}},
                           &own);
    ASSERT_TRUE(vendorPage);
    auto mouse = world_.device({});
    EXPECT_EQ(vendorPage->bindingScore(target(mouse, "x", 0x1038, 0x1720, 3)), 110);
    EXPECT_EQ(vendorPage->bindingScore(target(own, "x", 0x1038, 0x1721, 3)), 100);
    EXPECT_EQ(vendorPage->bindingScore(target(mouse, "x", 0x1038, 0x1721, 3)), 0);

    auto mousePage = make("steelseries", {{"LocationID", 3},
                                          {"MaxOutputReportSize", 64},
                                          {"ProductID", 0x1720},
                                          {"PrimaryUsagePage", 1}});
    EXPECT_EQ(mousePage->bindingScore(target(mouse, "x", 0x1038, 0x1720, 3)), 90);
    EXPECT_EQ(mousePage->bindingScore(target(mouse, "x", 0x1532, 0x1720, 3)), 0);
    EXPECT_EQ(mousePage->sessionKey(), "steelseries|3");
}

TEST_F(DriverBinding, RazerBluetoothRepresentsEveryDeviceAtItsLocation) {
    auto driver = make("razer-bluetooth",
                       {{"LocationID", 5},
                        {"Product", "DA"},
                        {"Transport", "Bluetooth"},
                        {"PhysicalDeviceUniqueID", "0A1B2C3D-0000-4000-8000-00000000ABCD"}});
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->represents(*world_.device({{"LocationID", 5}})));
    EXPECT_FALSE(driver->represents(*world_.device({{"LocationID", 6}})));
    EXPECT_FALSE(driver->represents(*world_.device({})));
    EXPECT_EQ(driver->bindingScore(target(world_.device({{"LocationID", 5}}), "x", 1, 1, 5)), 100);
    EXPECT_EQ(driver->writePolicy(), MouseDriverWritePolicy::runtimeCapabilities);
    EXPECT_FALSE(driver->reportsConnectionState());
    EXPECT_EQ(driver->sessionKey(), "razer-bluetooth|5");
}

}  // namespace
}  // namespace clikora
