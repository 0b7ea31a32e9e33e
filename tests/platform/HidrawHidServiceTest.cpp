#include "platform/linux/HidrawHidService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "PropertyValuePrinter.h"
#include "ScriptedHidraw.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::linux {
namespace {

using test::FakeSysfs;
using test::ScriptedHidrawKernel;
using test::ScriptedHidrawSide;

// A small mouse of the tests' own: a long report 0x11 is answered with its device index,
// feature and function echoed and a battery level; a 90-byte feature report is kept and read
// back with a status byte of 0x02 in front of the rest.
class EchoMouse final : public sim::HidProtocolModel {
public:
    struct Received {
        HidReportType type;
        std::uint32_t reportID;
        Bytes bytes;
        bool operator==(const Received&) const = default;
    };

    HidStatus reportWritten(HidReportType type, std::uint32_t reportID, const Bytes& report,
                            std::vector<sim::SimInputReport>& replies) override {
        std::lock_guard lock(mutex_);
        received_.push_back({type, reportID, report});
        if (type == HidReportType::output && reportID == 0x11 && report.size() == 20 &&
            report[0] == 0x11) {
            Bytes reply(19, 0);
            std::copy_n(report.begin() + 1, 3, reply.begin());
            reply[3] = 0x55;
            replies.push_back({0x11, reply});
            return HidStatus::success;
        }
        if (type == HidReportType::feature && reportID == 0 && report.size() == 90) {
            stored_ = report;
            return HidStatus::success;
        }
        return HidStatus::error;
    }

    HidStatus reportRead(HidReportType type, std::uint32_t reportID, Bytes& report) override {
        std::lock_guard lock(mutex_);
        if (type != HidReportType::feature || reportID != 0 || report.size() < 90) {
            return HidStatus::unsupported;
        }
        report = stored_.empty() ? Bytes(90, 0) : stored_;
        report[0] = 0x02;
        return HidStatus::success;
    }

    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::vector<Received> received_;
    Bytes stored_;
};

std::string uevent(const std::string& id, const std::string& name) {
    return "HID_ID=" + id + "\nHID_NAME=" + name + "\nHID_UNIQ=\n";
}

struct Recorded {
    std::vector<HidDeviceRef> matched, removed;
};

class HidrawHidServiceTest : public ::testing::Test {
protected:
    HidrawHidServiceTest() {
        auto receiver = sysfs_.usbDevice("3-1", {{"idVendor", "046d"}, {"idProduct", "c52b"}});
        receiverNode_ = {
            sysfs_
                .hidDevice(receiver / "3-1:1.2", "0003:046D:C52B.0003",
                           uevent("0003:0000046D:0000C52B", "Receiver"),
                           test::recordedDescriptor("logitech-unifying-receiver-if2-hidpp-dj"),
                           "hidraw2")
                .string(),
            "/dev/hidraw2"};
        auto razer = sysfs_.usbDevice("3-2", {{"idVendor", "1532"}, {"idProduct", "0084"}});
        razerNode_ = {
            sysfs_
                .hidDevice(razer / "3-2:1.0", "0003:1532:0084.0004",
                           uevent("0003:00001532:00000084", "Razer Mouse"),
                           test::recordedDescriptor("razer-blade17-if2-mouse-with-90byte-feature"),
                           "hidraw3")
                .string(),
            "/dev/hidraw3"};
        receiverSide_ = kernel_->plug(receiverNode_, false);
        razerSide_ = kernel_->plug(razerNode_, false);
        test::connectModel(*receiverSide_, receiverMouse_, true);
        test::connectModel(*razerSide_, razerMouse_, false);
        service_ = std::make_unique<HidrawHidService>(loop_, kernel_);
        manager_ = service_->makeManager();
        manager_->setDeviceMatching(std::nullopt);
        manager_->setDeviceMatchingCallback(
            [this](const HidDeviceRef& device) { seen_.matched.push_back(device); });
        manager_->setDeviceRemovalCallback(
            [this](const HidDeviceRef& device) { seen_.removed.push_back(device); });
        manager_->scheduleWithMainRunLoop();
    }

    HidDeviceRef deviceWith(std::int64_t vendor) {
        loop_.runUntil([&] { return find(vendor) != nullptr; });
        return find(vendor);
    }
    HidDeviceRef find(std::int64_t vendor) {
        for (const auto& device : seen_.matched) {
            if (device->integerProperty("VendorID") == vendor) return device;
        }
        return nullptr;
    }

    sim::VirtualClock clock_;
    ThreadRunLoop loop_{clock_};
    FakeSysfs sysfs_;
    std::shared_ptr<ScriptedHidrawKernel> kernel_ = std::make_shared<ScriptedHidrawKernel>();
    HidrawNodeName receiverNode_, razerNode_;
    std::shared_ptr<ScriptedHidrawSide> receiverSide_, razerSide_;
    std::shared_ptr<EchoMouse> receiverMouse_ = std::make_shared<EchoMouse>();
    std::shared_ptr<EchoMouse> razerMouse_ = std::make_shared<EchoMouse>();
    std::unique_ptr<HidrawHidService> service_;
    std::unique_ptr<HidManager> manager_;
    Recorded seen_;
};

TEST_F(HidrawHidServiceTest, ReportsNodesPresentAtStartAndThoseThatComeAndGo) {
    ASSERT_TRUE(deviceWith(0x046D));
    ASSERT_TRUE(deviceWith(0x1532));
    EXPECT_EQ(manager_->copyDevices().size(), 2u);

    // A node already listed and announced again is one device.
    kernel_->announceAgain(receiverNode_);
    auto other = sysfs_.usbDevice("3-3", {{"idVendor", "1038"}, {"idProduct", "1720"}});
    const HidrawNodeName rival{
        sysfs_
            .hidDevice(other / "3-3:1.0", "0003:1038:1720.0005",
                       uevent("0003:00001038:00001720", "Rival 310"),
                       test::recordedDescriptor("steelseries-rival310-pointer-if"), "hidraw5")
            .string(),
        "/dev/hidraw5"};
    kernel_->plug(rival);
    auto plugged = deviceWith(0x1038);
    ASSERT_TRUE(plugged);
    EXPECT_EQ(seen_.matched.size(), 3u);
    EXPECT_EQ(plugged->integerProperty("MaxInputReportSize"), 9);

    kernel_->unplug(rival);
    loop_.runUntil([&] { return !seen_.removed.empty(); });
    ASSERT_EQ(seen_.removed.size(), 1u);
    EXPECT_EQ(seen_.removed[0], plugged);
    EXPECT_EQ(manager_->copyDevices().size(), 2u);
    EXPECT_EQ(plugged->open(), HidStatus::noDevice);
}

TEST_F(HidrawHidServiceTest, MatchingDictionariesChooseTheInterface) {
    auto commands = service_->makeManager();
    commands->setDeviceMatchingMultiple(
        {{{"VendorID", 0x046D}, {"DeviceUsagePage", 0xFF00}, {"DeviceUsage", 0x0002}},
         {{"VendorID", 0x1532}, {"MaxFeatureReportSize", 90}}});
    EXPECT_EQ(commands->copyDevices().size(), 2u);
    commands->setDeviceMatching(PropertyValue::Dictionary{{"PrimaryUsage", 2}});
    const auto devices = commands->copyDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->integerProperty("VendorID"), 0x1532);
}

TEST_F(HidrawHidServiceTest, ANumberedExchangeReachesTheMouseAndItsReplyTheDriver) {
    auto device = deviceWith(0x046D);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->open(), HidStatus::success);
    std::vector<std::pair<std::uint32_t, Bytes>> input;
    device->setInputReportCallback([&](HidStatus status, std::uint32_t id, const Bytes& bytes) {
        EXPECT_EQ(status, HidStatus::success);
        input.emplace_back(id, bytes);
    });
    device->scheduleWithMainRunLoop();

    const Bytes request{0x11, 0x01, 0x00, 0x1a, 0x00, 0x01, 0, 0, 0, 0,
                        0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
    ASSERT_EQ(device->setReport(HidReportType::output, 0x11, request), HidStatus::success);
    ASSERT_EQ(receiverSide_->calls().size(), 1u);
    EXPECT_EQ(receiverSide_->calls()[0].buffer, request);
    EXPECT_EQ(receiverMouse_->received(),
              (std::vector<EchoMouse::Received>{{HidReportType::output, 0x11, request}}));

    loop_.runUntil([&] { return !input.empty(); });
    ASSERT_EQ(input.size(), 1u);
    Bytes reply(19, 0);
    reply[0] = 0x01;
    reply[2] = 0x1a;
    reply[3] = 0x55;
    EXPECT_EQ(input[0], std::make_pair(std::uint32_t{0x11}, reply));
    device->close();
}

TEST_F(HidrawHidServiceTest, AnUnnumberedFeatureExchangeKeepsTheNinetyBytes) {
    auto device = deviceWith(0x1532);
    ASSERT_TRUE(device);
    // Report calls need no opening.
    Bytes request(90, 0);
    request[1] = 0x1f;
    request[5] = 0x02;
    request[6] = 0x04;
    request[7] = 0x06;
    ASSERT_EQ(device->setReport(HidReportType::feature, 0, request), HidStatus::success);
    Bytes onTheNode = request;
    onTheNode.insert(onTheNode.begin(), 0x00);
    EXPECT_EQ(razerSide_->calls().at(0).buffer, onTheNode);
    EXPECT_EQ(razerMouse_->received().at(0).bytes, request);

    Bytes answer(90, 0xEE);
    ASSERT_EQ(device->getReport(HidReportType::feature, 0, answer), HidStatus::success);
    Bytes expected = request;
    expected[0] = 0x02;
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(razerSide_->calls().at(1).buffer.size(), 91u);

    // The vendor feature element reads from the same report: its first byte.
    std::optional<HidElement> status;
    for (const auto& element : device->elements()) {
        if (element.usagePage == 0xFF00 && element.usage == 0x02 && !status) status = element;
    }
    ASSERT_TRUE(status);
    const auto value = device->elementValue(*status);
    EXPECT_EQ(value.status, HidStatus::success);
    EXPECT_EQ(value.value, 0x02);
}

TEST_F(HidrawHidServiceTest, InputArrivesOnlyWhileOpenAndScheduled) {
    auto device = deviceWith(0x1532);
    ASSERT_TRUE(device);
    std::vector<Bytes> input;
    device->setInputReportCallback([&](HidStatus, std::uint32_t id, const Bytes& bytes) {
        EXPECT_EQ(id, 0u);
        input.push_back(bytes);
    });
    ASSERT_EQ(device->open(), HidStatus::success);
    device->scheduleWithMainRunLoop();
    razerSide_->queueInput({1, 1, 1, 1, 1, 1, 1, 1});
    loop_.runUntil([&] { return !input.empty(); });
    EXPECT_EQ(input, std::vector<Bytes>{Bytes(8, 1)});

    device->unscheduleFromMainRunLoop();
    razerSide_->queueInput({2, 2, 2, 2, 2, 2, 2, 2});
    razerSide_->waitUntilInputTaken();
    // Closing ends the reader, so what it read is on the run loop by now.
    device->close();
    loop_.runPending();
    EXPECT_EQ(input.size(), 1u);
}

TEST_F(HidrawHidServiceTest, AMouseUnpluggedMidRequestAnswersAtOnce) {
    auto device = deviceWith(0x1532);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->open(), HidStatus::success);
    razerSide_->holdGets(true);
    HidStatus status = HidStatus::success;
    std::thread io([&] {
        Bytes answer(90);
        status = device->getReport(HidReportType::feature, 0, answer);
    });
    razerSide_->waitForCalls(1);
    kernel_->unplug(razerNode_);
    io.join();
    EXPECT_EQ(status, HidStatus::noDevice);

    loop_.runUntil([&] { return !seen_.removed.empty(); });
    ASSERT_EQ(seen_.removed.size(), 1u);
    EXPECT_EQ(seen_.removed[0], device);
    // Later calls do not reach the node.
    Bytes answer(90);
    EXPECT_EQ(device->getReport(HidReportType::feature, 0, answer), HidStatus::noDevice);
    EXPECT_EQ(device->setReport(HidReportType::feature, 0, Bytes(90)), HidStatus::noDevice);
    EXPECT_EQ(razerSide_->calls().size(), 1u);
    EXPECT_EQ(device->registryProperties(), std::nullopt);
    device->close();
}

TEST_F(HidrawHidServiceTest, OpenFailuresMapToStatuses) {
    auto device = deviceWith(0x1532);
    ASSERT_TRUE(device);
    const std::vector<std::pair<int, HidStatus>> cases{{EACCES, HidStatus::notPermitted},
                                                       {EPERM, HidStatus::notPermitted},
                                                       {EBUSY, HidStatus::exclusiveAccess},
                                                       {ENODEV, HidStatus::noDevice},
                                                       {EIO, HidStatus::error}};
    for (const auto& [error, expected] : cases) {
        razerSide_->setOpenError(error);
        EXPECT_EQ(device->open(), expected) << error;
    }
    razerSide_->setOpenError(0);
    ASSERT_EQ(device->open(), HidStatus::success);
    ASSERT_EQ(device->open(), HidStatus::success);
    device->close();
    device->close();
    // The last close let go of the node: the next report call opens it again, and says why
    // when it cannot.
    razerSide_->setOpenError(EACCES);
    EXPECT_EQ(device->setReport(HidReportType::feature, 0, Bytes(90)), HidStatus::notPermitted);
    razerSide_->setOpenError(0);
    EXPECT_EQ(device->setReport(HidReportType::feature, 0, Bytes(90)), HidStatus::success);
}

TEST_F(HidrawHidServiceTest, FailedKernelCallsMapToStatuses) {
    auto device = deviceWith(0x1532);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->open(), HidStatus::success);
    const std::vector<std::pair<int, HidStatus>> cases{{ETIMEDOUT, HidStatus::timeout},
                                                       {EPIPE, HidStatus::error},
                                                       {ENOTTY, HidStatus::unsupported},
                                                       {ESHUTDOWN, HidStatus::noDevice}};
    for (const auto& [error, expected] : cases) {
        razerSide_->setResponder([error = error](ScriptedHidrawSide::Kind, Bytes&) {
            return test::KernelResult{error, 0};
        });
        Bytes answer(90);
        EXPECT_EQ(device->getReport(HidReportType::feature, 0, answer), expected) << error;
    }
    // A write the kernel took only in part did not reach the mouse whole.
    razerSide_->setResponder([](ScriptedHidrawSide::Kind, Bytes& buffer) {
        return test::KernelResult{0, buffer.size() - 1};
    });
    EXPECT_EQ(device->setReport(HidReportType::output, 0, Bytes(8)), HidStatus::error);
    EXPECT_EQ(device->setReport(HidReportType::input, 0, Bytes(8)), HidStatus::unsupported);
    device->close();
}

TEST_F(HidrawHidServiceTest, TheRegistryEntryCarriesTheKernelsBattery) {
    auto device = deviceWith(0x046D);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->registryProperty("BatteryPercent", RegistrySearch::towardParents),
              std::nullopt);
    const auto hid = std::filesystem::path(receiverNode_.syspath).parent_path().parent_path();
    FakeSysfs::write(hid / "power_supply/hidpp_battery_0/capacity", "64\n");
    EXPECT_EQ(device->registryProperty("BatteryPercent", RegistrySearch::towardChildren),
              PropertyValue(64));
    EXPECT_EQ(device->registryProperties()->at("VendorID"), PropertyValue(0x046D));
}

}  // namespace
}  // namespace clikora::platform::linux
