// Discovery on the simulated bus: what the manager lists, with which driver, and when it
// publishes.
#include "devices/MouseDeviceManager.h"

#include <gtest/gtest.h>

#include "devices/DeviceManagerWorld.h"

namespace clikora::testing {
namespace {

using platform::PropertyValue;

class MouseDeviceManagerTest : public ::testing::Test, protected DeviceManagerWorld {};

TEST_F(MouseDeviceManagerTest, ListsMiceAsTheyComeAndGoAndPublishesEachChangeOnce) {
    auto first =
        plugMouse({{"Product", "Office Mouse"}, {"SerialNumber", "A1"}, {"Transport", "USB"}});
    start();
    // The first pass runs during construction, so the mouse is there at once.
    EXPECT_EQ(ids(), (std::vector<std::string>{"serial|0|0|A1"}));
    settle();
    EXPECT_EQ(publishes, 0);

    auto second = plugMouse({{"Product", "Travel Mouse"},
                             {"PhysicalDeviceUniqueID", "T-2"},
                             {"Transport", "Bluetooth"}});
    // A keyboard is not matched by the mouse HID manager at all.
    platform::sim::VirtualHidDeviceDescription keyboard;
    keyboard.properties = {{"Product", "Keyboard"}, {"PrimaryUsagePage", 1}, {"PrimaryUsage", 6}};
    bus.plug(keyboard);
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"physical|T-2", "serial|0|0|A1"}));
    EXPECT_EQ(publishes, 1);

    bus.unplug(first);
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"physical|T-2"}));
    EXPECT_EQ(publishes, 2);

    // Passes that find nothing new notify nobody.
    manager->refresh();
    manager->refresh();
    EXPECT_EQ(publishes, 2);

    bus.unplug(second);
    settle();
    EXPECT_TRUE(devices().empty());
    EXPECT_EQ(publishes, 3);
    EXPECT_TRUE(manager->hidDevicesByID().empty());
}

TEST_F(MouseDeviceManagerTest, ListsMiceByConnectionTitleThenNameIgnoringCaseThenIdentifier) {
    plugMouse({{"Product", "b mouse"}, {"SerialNumber", "2"}, {"Transport", "USB"}});
    plugMouse({{"Product", "B Mouse"}, {"SerialNumber", "1"}, {"Transport", "USB"}});
    plugMouse({{"Product", "A Mouse"}, {"SerialNumber", "3"}, {"Transport", "USB"}});
    plugMouse({{"Product", "Z Mouse"}, {"SerialNumber", "4"}, {"Transport", "Bluetooth"}});
    plugMouse({{"Product", "Y Receiver"}, {"SerialNumber", "5"}, {"Transport", "USB"}});
    start();
    EXPECT_EQ(ids(), (std::vector<std::string>{"serial|0|0|5", "serial|0|0|4", "serial|0|0|3",
                                               "serial|0|0|1", "serial|0|0|2"}));
}

TEST_F(MouseDeviceManagerTest, TwoInterfacesWithOneIdentifierAreOneMouseBuiltFromTheLaterOne) {
    // The earlier interface is served by the vendor interface at its location; the later one,
    // at another location, has no driver of its own.
    plugRazerInterface(0x100, 0x84);
    plugRazerMouse("S", 0x84, 0x100, "Razer Early");
    plugRazerMouse("S", 0x84, 0x200, "Razer Late");
    start();
    settle();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0].productName, "Razer Late");
    EXPECT_EQ(devices()[0].locationID, 0x200);
    EXPECT_FALSE(devices()[0].driverActive);
    // Without a driver of its own, the later interface leaves the earlier one's driver in place.
    const auto& drivers = manager->driversByDeviceID();
    ASSERT_EQ(drivers.count("serial|5426|132|S"), 1u);
    EXPECT_EQ(drivers.at("serial|5426|132|S")->driverID(), "razer-vendor-90");
    EXPECT_EQ(manager->hidDevicesByID().at("serial|5426|132|S")->textProperty("Product"),
              "Razer Late");
}

TEST_F(MouseDeviceManagerTest, BindsTheVendorInterfaceDriverByScoreAndKeepsItAcrossPasses) {
    auto interface = plugRazerInterface(0x100, 0x84);
    plugRazerMouse("R1", 0x84, 0x100);
    // Same location, other product: the driver scores it 0.
    plugRazerMouse("R2", 0x85, 0x100, "Other Razer");
    start();
    settle();

    const auto& protocolDrivers = manager->protocolDriversByLocation();
    ASSERT_EQ(protocolDrivers.count(0x100), 1u);
    ASSERT_EQ(protocolDrivers.at(0x100).size(), 1u);
    const auto driver = protocolDrivers.at(0x100)[0];

    const auto* bound = find("serial|5426|132|R1");
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->driverActive);
    EXPECT_EQ(bound->driverID, "razer-vendor-90");
    EXPECT_EQ(bound->catalogID, "razer-test-84");
    EXPECT_EQ(bound->modelName, "Razer Test Mouse");
    // The driver reports connection states and none has come yet.
    EXPECT_EQ(bound->isConnected, std::nullopt);
    // Its writes wait for a confirmed round trip.
    EXPECT_FALSE(bound->canChangeDPI);
    EXPECT_EQ(manager->driversByDeviceID().at(bound->id), driver);

    const auto* unbound = find("serial|5426|133|R2");
    ASSERT_NE(unbound, nullptr);
    EXPECT_FALSE(unbound->driverActive);
    EXPECT_EQ(unbound->driverID, std::nullopt);
    EXPECT_EQ(unbound->isConnected, true);

    manager->refresh();
    EXPECT_EQ(manager->protocolDriversByLocation().at(0x100)[0], driver);
    EXPECT_EQ(manager->driversByDeviceID().at("serial|5426|132|R1"), driver);

    // Only the vendor interface goes: the pass that follows detaches the mouse's driver.
    const int before = publishes;
    bus.unplug(interface);
    settle();
    EXPECT_TRUE(manager->protocolDriversByLocation().empty());
    bound = find("serial|5426|132|R1");
    ASSERT_NE(bound, nullptr);
    EXPECT_FALSE(bound->driverActive);
    // Without a driver the quirk still names one; the catalog name stays cached.
    EXPECT_EQ(bound->driverID, "razer-vendor-90");
    EXPECT_EQ(bound->modelName, "Razer Test Mouse");
    EXPECT_EQ(bound->isConnected, true);
    EXPECT_EQ(publishes, before + 1);
}

TEST_F(MouseDeviceManagerTest, VerifiedHardwareCountsOnlyWithADriver) {
    plugRazerInterface(0x100, 0x84);
    plugRazerMouse("R1", 0x84, 0x100);
    plugRazerMouse("R3", 0x84, 0x300);
    manager = std::make_unique<MouseDeviceManager>(
        MouseDeviceManagerDependencies{&bus, loop, clock, defaults, [] {
                                           auto c = catalog();
                                           c.verifiedUserCounts.emplace("1532:0084", 3);
                                           return c;
                                       }()});
    const auto* withDriver = find("serial|5426|132|R1");
    ASSERT_NE(withDriver, nullptr);
    EXPECT_EQ(withDriver->supportLevel, DeviceSupportLevel::verified);
    EXPECT_EQ(withDriver->supportText(), "Verified by 3 users");
    const auto* without = find("serial|5426|132|R3");
    ASSERT_NE(without, nullptr);
    EXPECT_NE(without->supportLevel, DeviceSupportLevel::verified);
    EXPECT_EQ(without->verifiedUserCount, std::nullopt);
}

TEST_F(MouseDeviceManagerTest, AMouseServedAsItselfGetsItsOwnDriverOnceAndIsConnectedAtOnce) {
    auto mouse = plugMouse({{"Product", "Razer BT"},
                            {"Transport", "Bluetooth Low Energy"},
                            {"VendorID", 0x1532},
                            {"ProductID", 0x8A},
                            {"LocationID", 0x500},
                            {"DeviceAddress", "aa-bb"}});
    start();
    settle();
    const auto* device = find("address|aa-bb");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->driverActive);
    EXPECT_EQ(device->driverID, "razer-bluetooth");
    EXPECT_EQ(device->connectionType, MouseConnectionType::bluetooth);
    EXPECT_EQ(device->isConnected, true);
    const auto driver = manager->driversByDeviceID().at("address|aa-bb");
    manager->refresh();
    EXPECT_EQ(manager->driversByDeviceID().at("address|aa-bb"), driver);

    // The driver goes with its mouse.
    bus.unplug(mouse);
    settle();
    EXPECT_TRUE(manager->driversByDeviceID().empty());
}

TEST_F(MouseDeviceManagerTest, TheCatalogEntryDecidesOnlyWithADriverOfTheKindLookedFor) {
    // The model names a vendor-interface driver, the Bluetooth family one that serves the mouse
    // itself: the family's wins for the mouse, and the model still names it.
    plugMouse({{"Product", "Razer BT"},
               {"Transport", "Bluetooth"},
               {"VendorID", 0x1532},
               {"ProductID", 0x8B},
               {"LocationID", 0x700},
               {"SerialNumber", "B"}});
    // The model names a driver no one knows; the family's vendor-interface driver serves it.
    plugRazerInterface(0x900, 0x99);
    plugRazerMouse("U", 0x99, 0x900);
    // Matched through its driver: the model's own match needs a vendor usage page.
    plugRazerInterface(0x850, 0x85);
    plugRazerMouse("V", 0x85, 0x850);
    start();

    const auto* bluetooth = find("serial|5426|139|B");
    ASSERT_NE(bluetooth, nullptr);
    EXPECT_EQ(bluetooth->driverID, "razer-bluetooth");
    EXPECT_TRUE(bluetooth->driverActive);
    EXPECT_EQ(bluetooth->catalogID, "razer-any-bus-8b");

    const auto* unknownDriver = find("serial|5426|153|U");
    ASSERT_NE(unknownDriver, nullptr);
    EXPECT_EQ(unknownDriver->driverID, "razer-vendor-90");
    EXPECT_TRUE(unknownDriver->driverActive);
    EXPECT_EQ(unknownDriver->catalogID, "razer-unknown-driver-99");

    const auto* byIdentity = find("serial|5426|133|V");
    ASSERT_NE(byIdentity, nullptr);
    EXPECT_TRUE(byIdentity->driverActive);
    EXPECT_EQ(byIdentity->catalogID, "razer-vendor-page-85");
    EXPECT_EQ(byIdentity->modelName, "Razer Vendor Page");
    EXPECT_EQ(byIdentity->supportLevel, DeviceSupportLevel::experimental);
}

struct ExclusionCase {
    const char* name;
    PropertyValue::Dictionary properties;
    bool listed;
};

TEST_F(MouseDeviceManagerTest, LeavesOutBuiltInDevicesTrackpadsAndKeyboards) {
    const std::vector<ExclusionCase> cases{
        {"built in", {{"Product", "Mouse"}, {"Built-In", true}}, false},
        {"built in as 1", {{"Product", "Mouse"}, {"Built-In", 1}}, false},
        {"built in 0", {{"Product", "Mouse"}, {"Built-In", 0}}, true},
        {"built in text", {{"Product", "Mouse"}, {"Built-In", "yes"}}, true},
        {"trackpad", {{"Product", "Magic TrackPad 2"}}, false},
        {"internal", {{"Product", "Apple Internal Keyboard"}}, false},
        {"fifo", {{"Product", "Mouse"}, {"Transport", "FIFO"}}, false},
        {"spi", {{"Product", "Mouse"}, {"Transport", "SPI"}}, false},
        {"spi in a longer text", {{"Product", "Mouse"}, {"Transport", "SPI bus"}}, true},
        {"keyboard", {{"Product", "Wireless Keyboard"}}, false},
        {"keyboard and mouse", {{"Product", "Keyboard and Mouse Combo"}}, true},
    };
    for (const auto& c : cases) {
        auto properties = c.properties;
        properties.emplace("SerialNumber", c.name);
        plugMouse(std::move(properties));
    }
    start();
    for (const auto& c : cases) {
        EXPECT_EQ(find(std::string("serial|0|0|") + c.name) != nullptr, c.listed) << c.name;
    }
}

TEST_F(MouseDeviceManagerTest, OddPropertiesNeitherCrashNorListAMouseTwice) {
    plugMouse(
        {{"Product", 42}, {"VendorID", "0x046D"}, {"ProductID", 1.5}, {"SerialNumber", "  "}});
    plugMouse({{"Product", "   "}, {"VendorID", 0}, {"LocationID", -7}});
    plugMouse({{"Product", "   "}, {"VendorID", 0}, {"LocationID", -7}});
    plugMouse({{"Product", platform::Bytes{1, 2}}, {"Transport", PropertyValue::Array{}}});
    auto vanishing =
        plugMouse({{"Product", "Gone Mouse"}, {"SerialNumber", "G"}}, {{{1, 6, 0x20, 0, 100}, 50}});
    start();
    settle();
    // It answers nothing more, yet the bus still lists it while the pass runs.
    vanishing->detach();
    manager->refresh();
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"serial|0|0|G", "device|0|0|-7||Unknown Mouse",
                                               "device|0|0|0||Unknown Mouse",
                                               "device|0|1|0||Unknown Mouse"}));
    EXPECT_EQ(devices()[1].productName, "Unknown Mouse");
    EXPECT_EQ(devices()[1].vendorID, 0);
    // A text where a number belongs reads as absent; a fraction is cut to its integer.
    EXPECT_EQ(devices()[3].vendorID, std::nullopt);
    EXPECT_EQ(devices()[3].productID, 1);
    EXPECT_EQ(devices()[3].serialNumber, std::nullopt);
}

TEST_F(MouseDeviceManagerTest, ReadsDriverlessBatteryAndDPIOffTheMainThreadAndKeepsThemCached) {
    auto mouse = plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}, {"DPI", 104857600}},
                           {{{1, 6, 0x20, 0, 255}, 128}});
    start();
    // The pass lists the mouse before the readings come back from the device I/O queue.
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0].batteryPercent, std::nullopt);
    settle();
    EXPECT_EQ(devices()[0].batteryPercent, 50);
    EXPECT_EQ(devices()[0].dpi, 1600);
    EXPECT_EQ(manager->cachedMetrics().at("serial|0|0|P").batteryPercent, 50);
    EXPECT_EQ(publishes, 1);

    // Plugged in again with nothing to read, it is listed at once with what was cached.
    bus.unplug(mouse);
    settle();
    EXPECT_TRUE(devices().empty());
    plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}},
              {{{1, 6, 0x20, 0, 255}, 0, platform::HidStatus::error}});
    settle();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0].batteryPercent, 50);
    EXPECT_EQ(devices()[0].dpi, 1600);
}

// Each battery element read is a blocking feature-report request on Linux, so a pass reads
// only the driverless mice it brought: nothing when it changed nothing, never a driver's mouse.
TEST_F(MouseDeviceManagerTest, APassReadsOnlyTheDriverlessMiceItBrought) {
    const std::vector<platform::sim::SimHidElement> battery{{{1, 6, 0x20, 0, 100}, 60}};
    auto plain = plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}}, battery);
    auto razer = plugMouse({{"Product", "Razer BT"},
                            {"Transport", "Bluetooth Low Energy"},
                            {"VendorID", 0x1532},
                            {"ProductID", 0x8A},
                            {"LocationID", 0x500},
                            {"DeviceAddress", "aa-bb"}},
                           battery);
    start();
    settle();
    ASSERT_TRUE(find("address|aa-bb") && find("address|aa-bb")->driverActive);
    EXPECT_EQ(find("serial|0|0|P")->batteryPercent, 60);
    EXPECT_EQ(plain->elementValueReads(), 1);
    EXPECT_EQ(razer->elementValueReads(), 0);

    manager->refresh();
    settle();
    EXPECT_EQ(plain->elementValueReads(), 1);

    // A new mouse is read once, by the pass that brought it; the passes after it read nothing.
    auto late = plugMouse({{"Product", "Late Mouse"}, {"SerialNumber", "L"}}, battery);
    settle();
    manager->refresh();
    settle();
    EXPECT_EQ(late->elementValueReads(), 1);
    EXPECT_EQ(plain->elementValueReads(), 1);
    EXPECT_EQ(razer->elementValueReads(), 0);
    EXPECT_EQ(find("serial|0|0|L")->batteryPercent, 60);
}

TEST_F(MouseDeviceManagerTest, ASlowBatteryReadHoldsUpNeitherTheListNorTheMainThread) {
    auto mouse = plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}},
                           {{{1, 6, 0x20, 0, 100}, 70}});
    mouse->setReplyDelay(3);
    start();
    settle();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0].batteryPercent, std::nullopt);
    // The main thread goes on serving passes while the read waits on the device.
    manager->refresh();
    clock.advance(3);
    EXPECT_EQ(devices()[0].batteryPercent, 70);
    // The manager lets its queue finish on the way out: let the reads still queued end.
    mouse->setReplyDelay(0);
    clock.advance(3);
}

TEST_F(MouseDeviceManagerTest, AReadingOfAMouseThatWasPluggedInAgainMeanwhileIsDropped) {
    auto mouse = plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}},
                           {{{1, 6, 0x20, 0, 100}, 90}});
    start();
    // The reading is done and on its way back to the main thread when the mouse comes back as a
    // new HID device that has no battery to read.
    manager->metricsQueue().sync([] {});
    bus.unplug(mouse);
    plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}});
    manager->refresh();
    settle();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0].batteryPercent, std::nullopt);
}

// The mouse's texts are shown and printed, so they come without controls or bidirectional
// overrides; its identifier, stored with the user's choices, keeps them as read.
TEST_F(MouseDeviceManagerTest, TheMouseOwnTextsAreListedSafeToShowAndItsIdentifierAsRead) {
    plugMouse({{"Product", "Evil\x1B[2J Mouse"},
               {"Manufacturer", "Acme \u202Egnp.exe"},
               {"SerialNumber", "S\x07N"},
               {"Transport", "USB\x9B"}});
    start();
    ASSERT_EQ(devices().size(), 1u);
    const MouseDevice& device = devices()[0];
    EXPECT_EQ(device.id, "serial|0|0|S\x07N");
    EXPECT_EQ(device.productName, "Evil\uFFFD[2J Mouse");
    EXPECT_EQ(device.manufacturer, "Acme \uFFFDgnp.exe");
    EXPECT_EQ(device.serialNumber, "S\uFFFDN");
    EXPECT_EQ(device.rawTransport, "USB\uFFFD");
    EXPECT_EQ(device.connectionType, MouseConnectionType::usb);
}

TEST_F(MouseDeviceManagerTest, WithoutHidServicesNothingIsListed) {
    start(nullptr);
    settle();
    EXPECT_TRUE(devices().empty());
    manager->refresh();
    EXPECT_EQ(publishes, 0);
}

TEST_F(MouseDeviceManagerTest, AManagerThatIsGoneHearsNoMoreReports) {
    start();
    plugMouse({{"Product", "Late Mouse"}});
    // The HID manager's report has queued a pass, which now finds no manager.
    loop.runPending();
    manager.reset();
    settle();
    EXPECT_EQ(publishes, 0);
}

}  // namespace
}  // namespace clikora::testing
