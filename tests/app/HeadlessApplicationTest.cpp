// The program without a window starts interception from the stored settings as the window would,
// and tells when the settings could not be saved at the end.
#include "app/HeadlessApplication.h"

#include <gtest/gtest.h>

#include "app/DemoDevices.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/mice/DemoLogitechMice.h"
#include "platform/sim/mice/SimHidppMouse.h"
#include "state/AppStateTestSupport.h"

namespace clikora::testing {
namespace {

// The program's services, simulated and recorded.
struct World : AppStateWorld {
    // One stored profile with smooth scrolling on; "isActivated" is stored only when given.
    void storeSettings(std::optional<bool> isActivated) {
        const auto only = profile("Work", smoothScrolling());
        storeProfiles({only}, only.id);
        if (isActivated) defaults.set("isActivated", *isActivated);
    }

    std::unique_ptr<HeadlessApplication> start() {
        return std::make_unique<HeadlessApplication>(AppStateDependencies{
            defaults, loop, interceptor, analytics, accessibility, loginItem, console, nullptr});
    }
};

class HeadlessApplicationTest : public ::testing::Test, protected World {};

// Whatever the last run left under "isActivated" (nothing on a first run; off after a run
// without the permission), a feature on and the permission present start interception at once.
TEST(HeadlessApplication, StartsInterceptionWithAFeatureOnAndThePermission) {
    for (const std::optional<bool> stored :
         {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        const std::string name = stored ? (*stored ? "stored on" : "stored off") : "not stored";
        World world;
        world.storeSettings(stored);
        auto application = world.start();

        EXPECT_TRUE(application->state().isActivated.get()) << name;
        EXPECT_EQ(world.defaults.object("isActivated"), platform::PropertyValue(true)) << name;
        EXPECT_EQ(world.interceptor.startCount(), 1u) << name;
        EXPECT_TRUE(world.interceptor.lastStart().smoothScrollEnabled) << name;
        EXPECT_EQ(world.analytics.eventNames(), std::vector<std::string>{"fix_enabled"}) << name;
    }
}

TEST_F(HeadlessApplicationTest, WithoutThePermissionNothingStartsAndTheFlagIsStoredOff) {
    accessibility.setTrusted(false);
    storeSettings(true);
    auto application = start();
    EXPECT_FALSE(application->state().isActivated.get());
    EXPECT_EQ(defaults.object("isActivated"), platform::PropertyValue(false));
    EXPECT_EQ(interceptor.startCount(), 0u);
    EXPECT_TRUE(analytics.eventNames().empty());
}

TEST_F(HeadlessApplicationTest, AsksForThePermissionOnlyWhenItIsMissing) {
    storeSettings(true);
    auto granted = start();
    granted->askForMissingPermission();
    EXPECT_EQ(accessibility.promptCount(), 0);

    accessibility.setTrusted(false);
    auto refused = start();
    refused->askForMissingPermission();
    EXPECT_EQ(accessibility.promptCount(), 1);
}

TEST_F(HeadlessApplicationTest, FinishingStopsInterceptionAndSavesTheSettings) {
    storeSettings(std::nullopt);
    auto application = start();
    interceptor.calls.clear();
    EXPECT_EQ(application->finish(), 0);
    ASSERT_EQ(interceptor.calls.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RecordingInterceptor::Stop>(interceptor.calls.back()));
    EXPECT_EQ(defaults.synchronizations, 1);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(HeadlessApplicationTest, SettingsThatCannotBeSavedArePrintedAndFailTheExit) {
    storeSettings(std::nullopt);
    auto application = start();
    defaults.synchronizeSucceeds = false;
    EXPECT_EQ(application->finish(), 1);
    EXPECT_EQ(
        console.lines(),
        std::vector<std::string>{"The settings could not be saved; changes of this run are lost."});
}

// The bundle has no catalog: the mice are listed all the same.
TEST_F(HeadlessApplicationTest, PrintsALineForEachMouseThatJoinsOrLeavesTheList) {
    platform::sim::MemoryBundle bundle;
    platform::sim::SimHidBus bus(loop, clock);
    bus.plug(genericWirelessMouse());
    auto application = start();
    application->startDeviceManagement({&bus, clock, bundle});
    clock.advance(HeadlessApplication::kDeviceSettleSeconds);
    ASSERT_NE(application->deviceManager(), nullptr);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{
                  "Mouse detected: Wireless Optical Mouse (093A:2533, 2.4 GHz, no driver)"});
    // The demo mouse's battery comes from its elements.
    EXPECT_EQ(application->deviceManager()->connectedDevices.get().at(0).batteryPercent, 80);

    console.clear();
    platform::sim::VirtualHidDeviceDescription second;
    // Its name would clear the terminal, printed as it stands.
    second.properties = {{"Product", "Desk\x1B[2J Mouse"},
                         {"Transport", "USB"},
                         {"VendorID", 0x1234},
                         {"PrimaryUsagePage", 1},
                         {"PrimaryUsage", 2}};
    auto desk = bus.plug(second);
    clock.advance(HeadlessApplication::kDeviceSettleSeconds);
    bus.unplug(desk);
    clock.advance(HeadlessApplication::kDeviceSettleSeconds);
    EXPECT_EQ(
        console.lines(),
        (std::vector<std::string>{"Mouse detected: Desk\uFFFD[2J Mouse (1234:----, USB, no driver)",
                                  "Mouse removed: Desk\uFFFD[2J Mouse"}));
    application.reset();  // before the bus it watches
}

// A corded HID++ mouse shows its pointer interface first and its vendor interface, which carries
// the driver, a moment later; the line names the driver that attached, also when it came late.
TEST_F(HeadlessApplicationTest, TheMouseLineNamesTheDriverOfAnInterfaceThatCameLater) {
    platform::sim::MemoryBundle bundle;
    bundle.setResourcesPath(CLIKORA_RESOURCES);
    platform::sim::SimHidBus bus(loop, clock);
    auto application = start();
    application->startDeviceManagement({&bus, clock, bundle});
    constexpr std::int64_t location = 0x14600000;
    const auto plugG502 = [&](bool vendor) {
        auto interface =
            bus.plug(logitechInterface(0xC08B, "G502 HERO Gaming Mouse", location, vendor));
        if (vendor) {
            interface->setModel(std::make_shared<platform::sim::SimHidppDirectModel>(
                std::make_shared<platform::sim::SimHidppMouse>(demoCordedLogitechMouse())));
        }
        return interface;
    };
    const auto settleBriefly = [&] {
        clock.advance(HeadlessApplication::kDeviceSettleSeconds / 4);
    };

    auto pointer = plugG502(false);
    settleBriefly();  // the pointer interface's own pass lists the mouse without a driver
    ASSERT_EQ(application->deviceManager()->connectedDevices.get().size(), 1u);
    EXPECT_FALSE(application->deviceManager()->connectedDevices.get()[0].driverActive);
    auto vendor = plugG502(true);
    clock.advance(HeadlessApplication::kDeviceSettleSeconds);
    const auto& listed = application->deviceManager()->connectedDevices.get();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0].driverActive);
    const std::string driver = "driver " + listed[0].driverID.value();
    const std::string name = application->deviceManager()->displayName(listed[0]);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Mouse detected: " + name +
                                                        " (046D:C08B, USB, " + driver + ")"});

    // Unplugged, its interfaces go one by one: one line.
    console.clear();
    bus.unplug(vendor);
    settleBriefly();
    bus.unplug(pointer);
    clock.advance(HeadlessApplication::kDeviceSettleSeconds);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Mouse removed: " + name});

    // A vendor interface that comes long after the pointer's is told when it comes.
    console.clear();
    pointer = plugG502(false);
    clock.advance(HeadlessApplication::kDeviceSettleSeconds);
    vendor = plugG502(true);
    clock.advance(HeadlessApplication::kDeviceSettleSeconds);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Mouse detected: " + name + " (046D:C08B, USB, no driver)",
                                        "Mouse driver changed: " + name + " (" + driver + ")"}));
    application.reset();  // before the bus it watches
}

TEST_F(HeadlessApplicationTest, WithoutHidServicesSaysOnceThatDevicesAreNotManagedYet) {
    platform::sim::MemoryBundle bundle;
    auto application = start();
    application->startDeviceManagement({nullptr, clock, bundle});
    application->startDeviceManagement({nullptr, clock, bundle});
    clock.settle();
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"Device management is not available on this platform yet."});
    EXPECT_TRUE(application->deviceManager()->connectedDevices.get().empty());
}

}  // namespace
}  // namespace clikora::testing
