#include "platform/sim/SimHidBus.h"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/SimHidWorld.h"
#include "platform/PropertyValuePrinter.h"
#include "platform/SerialQueue.h"

namespace clikora::platform::sim {
namespace {

using Properties = PropertyValue::Dictionary;

VirtualHidDeviceDescription described(Properties properties) {
    VirtualHidDeviceDescription description;
    description.properties = std::move(properties);
    return description;
}

const Properties kMouse{{"VendorID", 0x046D},
                        {"ProductID", 0xC08B},
                        {"Transport", "USB"},
                        {"PrimaryUsagePage", 1},
                        {"PrimaryUsage", 2}};
const Properties kVendorInterface{{"VendorID", 0x046D}, {"ProductID", 0xC08B},
                                  {"Transport", "USB"}, {"PrimaryUsagePage", 0xFF00},
                                  {"PrimaryUsage", 2},  {"MaxOutputReportSize", 20}};

struct Seen {
    std::vector<std::pair<std::string, const HidDevice*>> events;
    bool allOnMainLoop = true;
};

class SimHidBusScenario : public ::testing::Test {
protected:
    std::unique_ptr<HidManager> watch(Seen& seen) {
        auto manager = world_.bus.makeManager();
        manager->setDeviceMatchingCallback([&](const HidDeviceRef& device) {
            seen.allOnMainLoop = seen.allOnMainLoop && world_.loop.isCurrent();
            seen.events.emplace_back("matched", device.get());
        });
        manager->setDeviceRemovalCallback([&](const HidDeviceRef& device) {
            seen.allOnMainLoop = seen.allOnMainLoop && world_.loop.isCurrent();
            seen.events.emplace_back("removed", device.get());
        });
        return manager;
    }
    testing::SimHidWorld world_;
};

TEST_F(SimHidBusScenario, PlugAndUnplugReachTheMatchingManagersOnTheMainRunLoop) {
    Seen mice, vendor;
    auto mouseManager = watch(mice);
    mouseManager->setDeviceMatching(Properties{{"DeviceUsagePage", 1}, {"DeviceUsage", 2}});
    auto vendorManager = watch(vendor);
    vendorManager->setDeviceMatchingMultiple(
        {{{"VendorID", 0x1532}}, {{"VendorID", 0x046D}, {"PrimaryUsagePage", 0xFF00}}});

    auto early = world_.bus.plug(described(kMouse));  // before anyone is scheduled
    mouseManager->scheduleWithMainRunLoop();
    vendorManager->scheduleWithMainRunLoop();
    EXPECT_EQ(mouseManager->open(), HidStatus::success);
    EXPECT_EQ(vendorManager->open(), HidStatus::success);

    std::shared_ptr<VirtualHidDevice> mouse, interface;
    std::thread plugger([&] {
        mouse = world_.bus.plug(described(kMouse));
        interface = world_.bus.plug(described(kVendorInterface));
    });
    plugger.join();
    EXPECT_TRUE(mice.events.empty());  // nothing runs until the main run loop does
    ASSERT_TRUE(
        world_.loop.runUntil([&] { return mice.events.size() == 2 && vendor.events.size() == 1; }));
    EXPECT_EQ(mice.events[0], (std::pair<std::string, const HidDevice*>{"matched", early.get()}));
    EXPECT_EQ(mice.events[1], (std::pair<std::string, const HidDevice*>{"matched", mouse.get()}));
    EXPECT_EQ(vendor.events[0],
              (std::pair<std::string, const HidDevice*>{"matched", interface.get()}));
    EXPECT_EQ(mouseManager->copyDevices().size(), 2u);
    ASSERT_EQ(vendorManager->copyDevices().size(), 1u);
    EXPECT_EQ(vendorManager->copyDevices()[0], interface);

    world_.bus.unplug(mouse);
    world_.bus.unplug(interface);
    world_.bus.unplug(interface);  // a second pull changes nothing
    ASSERT_TRUE(
        world_.loop.runUntil([&] { return mice.events.size() == 3 && vendor.events.size() == 2; }));
    EXPECT_EQ(mice.events[2], (std::pair<std::string, const HidDevice*>{"removed", mouse.get()}));
    EXPECT_EQ(vendor.events[1],
              (std::pair<std::string, const HidDevice*>{"removed", interface.get()}));
    EXPECT_TRUE(mice.allOnMainLoop && vendor.allOnMainLoop);
    EXPECT_EQ(mouseManager->copyDevices().size(), 1u);
    EXPECT_TRUE(vendorManager->copyDevices().empty());
    EXPECT_EQ(mouse->open(), HidStatus::noDevice);
    Bytes buffer(20);
    EXPECT_EQ(mouse->getReport(HidReportType::feature, 0, buffer), HidStatus::noDevice);
}

TEST_F(SimHidBusScenario, ManagersThatAreGoneOrUnscheduledHearNothing) {
    Seen seen;
    auto manager = watch(seen);
    manager->setDeviceMatching(std::nullopt);  // every device
    manager->scheduleWithMainRunLoop();
    auto device = world_.bus.plug(described({}));
    manager->unscheduleFromMainRunLoop();
    world_.loop.runPending();
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(manager->copyDevices().size(), 1u);

    Seen later;
    auto other = watch(later);
    other->setDeviceMatching(std::nullopt);
    other->scheduleWithMainRunLoop();
    other.reset();
    world_.loop.runPending();
    EXPECT_TRUE(later.events.empty());

    // Without matching dictionaries, or with an empty list, a manager matches nothing.
    auto unset = world_.bus.makeManager();
    EXPECT_TRUE(unset->copyDevices().empty());
    unset->setDeviceMatchingMultiple({});
    EXPECT_TRUE(unset->copyDevices().empty());
}

TEST(HidMatching, UsageKeysMatchAnyOfTheDevicesUsagePairs) {
    testing::SimHidWorld world;
    auto device = world.device(
        {{"PrimaryUsagePage", 0xFF00},
         {"PrimaryUsage", 1},
         {"DeviceUsagePairs",
          PropertyValue::Array{Properties{{"DeviceUsagePage", 0xFF00}, {"DeviceUsage", 1}},
                               Properties{{"DeviceUsagePage", 1}, {"DeviceUsage", 2}}}},
         {"VendorID", 0x1038},
         {"Product", "Rival"}});
    EXPECT_TRUE(hidDeviceMatches(*device, {{"DeviceUsagePage", 1}, {"DeviceUsage", 2}}));
    EXPECT_TRUE(hidDeviceMatches(*device, {{"DeviceUsagePage", 0xFF00}}));
    EXPECT_FALSE(hidDeviceMatches(*device, {{"DeviceUsagePage", 1}, {"DeviceUsage", 1}}));
    EXPECT_TRUE(hidDeviceMatches(*device, {{"VendorID", 0x1038}, {"Product", "Rival"}}));
    EXPECT_TRUE(hidDeviceMatches(*device, {{"VendorID", 4152.0}}));
    EXPECT_FALSE(hidDeviceMatches(*device, {{"VendorID", "0x1038"}}));
    EXPECT_FALSE(hidDeviceMatches(*device, {{"Transport", "USB"}}));
    EXPECT_TRUE(hidDeviceMatches(*device, {}));

    auto plain = world.device({{"PrimaryUsagePage", 1}, {"PrimaryUsage", 2}});
    EXPECT_TRUE(hidDeviceMatches(*plain, {{"DeviceUsagePage", 1}, {"DeviceUsage", 2}}));
    EXPECT_FALSE(hidDeviceMatches(*plain, {{"DeviceUsagePage", 1}, {"DeviceUsage", 6}}));
}

// Answers every output report with its bytes reversed as input report 0x11, and keeps the last
// feature report it was given for the host to read back.
class EchoModel final : public HidProtocolModel {
public:
    HidStatus reportWritten(HidReportType type, std::uint32_t reportID, const Bytes& report,
                            std::vector<SimInputReport>& replies) override {
        if (type == HidReportType::feature) {
            feature_ = report;
            return HidStatus::success;
        }
        replies.push_back({0x11, Bytes(report.rbegin(), report.rend())});
        (void)reportID;
        return HidStatus::success;
    }
    HidStatus reportRead(HidReportType type, std::uint32_t, Bytes& report) override {
        if (type != HidReportType::feature) return HidStatus::unsupported;
        report.assign(feature_.begin(), feature_.end());
        return HidStatus::success;
    }

private:
    Bytes feature_;
};

class VirtualDeviceReports : public ::testing::Test {
protected:
    VirtualDeviceReports() {
        device_->setModel(std::make_shared<EchoModel>());
        device_->setInputReportCallback(
            [this](HidStatus status, std::uint32_t id, const Bytes& bytes) {
                EXPECT_TRUE(world_.loop.isCurrent());
                EXPECT_EQ(status, HidStatus::success);
                replies_.push_back({id, bytes});
            });
    }

    testing::SimHidWorld world_;
    std::shared_ptr<VirtualHidDevice> device_ = world_.bus.plug(described(kVendorInterface));
    std::vector<SimInputReport> replies_;
    SerialQueue io_{"io", world_.clock};
};

TEST_F(VirtualDeviceReports, RepliesArriveOnlyWhileOpenAndScheduled) {
    EXPECT_EQ(device_->setReport(HidReportType::output, 0x10, {1, 2, 3}), HidStatus::success);
    world_.loop.runPending();
    EXPECT_TRUE(replies_.empty());

    ASSERT_EQ(device_->open(), HidStatus::success);
    device_->scheduleWithMainRunLoop();
    EXPECT_EQ(device_->setReport(HidReportType::output, 0x10, {1, 2, 3}), HidStatus::success);
    device_->sendInputReport(0x20, {9});
    ASSERT_TRUE(world_.loop.runUntil([&] { return replies_.size() == 2; }));
    EXPECT_EQ(replies_[0], (SimInputReport{0x11, {3, 2, 1}}));
    EXPECT_EQ(replies_[1], (SimInputReport{0x20, {9}}));

    // A reply already on its way is not delivered once the device is unscheduled.
    device_->setReport(HidReportType::output, 0x10, {4});
    device_->unscheduleFromMainRunLoop();
    world_.loop.runPending();
    EXPECT_EQ(replies_.size(), 2u);

    const auto received = device_->receivedReports();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].reportID, 0x10u);
    EXPECT_EQ(received[2].bytes, Bytes{4});
}

TEST_F(VirtualDeviceReports, FaultSwitches) {
    device_->refuseOpen(HidStatus::exclusiveAccess);
    EXPECT_EQ(device_->open(), HidStatus::exclusiveAccess);
    EXPECT_EQ(device_->openCount(), 0);
    device_->refuseOpen(std::nullopt);
    ASSERT_EQ(device_->open(), HidStatus::success);
    device_->scheduleWithMainRunLoop();

    device_->failReports(HidStatus::notPermitted);
    Bytes buffer(90);
    EXPECT_EQ(device_->setReport(HidReportType::output, 0, {1}), HidStatus::notPermitted);
    EXPECT_EQ(device_->getReport(HidReportType::feature, 0, buffer), HidStatus::notPermitted);
    device_->failReports(std::nullopt);

    device_->setSilent(true);
    EXPECT_EQ(device_->setReport(HidReportType::output, 0, {1}), HidStatus::success);
    EXPECT_EQ(device_->getReport(HidReportType::feature, 0, buffer), HidStatus::timeout);
    world_.loop.runPending();
    EXPECT_TRUE(replies_.empty());
    device_->setSilent(false);

    EXPECT_EQ(device_->setReport(HidReportType::feature, 0, {7, 8}), HidStatus::success);
    EXPECT_EQ(device_->getReport(HidReportType::feature, 0, buffer), HidStatus::success);
    EXPECT_EQ(buffer, (Bytes{7, 8}));
    EXPECT_EQ(device_->setReport(HidReportType::input, 0, {1}), HidStatus::unsupported);
}

TEST_F(VirtualDeviceReports, LateAnswersFollowTheVirtualClock) {
    ASSERT_EQ(device_->open(), HidStatus::success);
    device_->scheduleWithMainRunLoop();
    device_->setReplyDelay(0.25);
    device_->setReport(HidReportType::output, 0, {5, 6});
    world_.clock.advance(0.2);
    EXPECT_TRUE(replies_.empty());
    world_.clock.advance(0.05);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].bytes, (Bytes{6, 5}));

    // A read that answers late holds the I/O queue on the clock, never the main thread.
    device_->setReport(HidReportType::feature, 0, {1});
    std::atomic<bool> done{false};
    HidStatus status = HidStatus::error;
    io_.post([&] {
        Bytes buffer(90);
        status = device_->getReport(HidReportType::feature, 0, buffer);
        done = true;
    });
    world_.clock.advance(0.2);
    EXPECT_FALSE(done);
    world_.clock.advance(0.05);
    EXPECT_TRUE(done);
    EXPECT_EQ(status, HidStatus::success);
}

TEST(VirtualHidDevice, ElementsAndRegistry) {
    testing::SimHidWorld world;
    VirtualHidDeviceDescription description;
    description.elements = {{{1, 6, 0x20, 0, 255}, 128, HidStatus::success},
                            {{2, 9, 1, 0, 1}, 0, HidStatus::notPermitted}};
    description.registry = {{"BatteryPercent", 150}, {"SerialNumber", "abc"}};
    description.registryParents = {{{"BatteryLevel", 70}}, {{"DPI", 1600}}};
    description.registryChildren = {{{"BatteryStrength", 40}}};
    auto device = world.bus.plug(std::move(description));

    const auto elements = device->elements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].usagePage, 6u);
    EXPECT_EQ(device->elementValue(elements[0]).value, 128);
    EXPECT_EQ(device->elementValue(elements[1]).status, HidStatus::notPermitted);
    device->setElementValue(1, 255);
    EXPECT_EQ(device->elementValue(elements[0]).value, 255);

    using S = RegistrySearch;
    EXPECT_EQ(device->registryProperty("BatteryPercent", S::towardChildren), PropertyValue(150));
    EXPECT_EQ(device->registryProperty("DPI", S::towardParents), PropertyValue(1600));
    EXPECT_FALSE(device->registryProperty("DPI", S::towardChildren));
    EXPECT_EQ(device->registryProperty("BatteryStrength", S::towardChildren), PropertyValue(40));
    EXPECT_FALSE(device->registryProperty("BatteryStrength", S::towardParents));
    ASSERT_TRUE(device->registryProperties());
    EXPECT_EQ(device->registryProperties()->size(), 2u);

    world.bus.unplug(device);
    EXPECT_FALSE(device->registryProperties());
    EXPECT_EQ(device->elementValue(elements[0]).status, HidStatus::noDevice);
}

}  // namespace
}  // namespace clikora::platform::sim
