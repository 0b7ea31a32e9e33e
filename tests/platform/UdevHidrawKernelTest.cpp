#include "platform/linux/UdevHidrawKernel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "ScriptedHidraw.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/HidrawDevice.h"
#include "platform/linux/HidrawHidService.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::linux {
namespace {

// This machine has no hidraw nodes; what the real kernel side does with any file still shows.
TEST(UdevHidrawKernelTest, OpensFilesAndMapsWhatTheKernelRefuses) {
    UdevHidrawKernel kernel;
    int error = 0;
    EXPECT_EQ(kernel.open("/nonexistent/hidraw0", error), nullptr);
    EXPECT_EQ(error, ENOENT);

    auto node = kernel.open("/dev/null", error);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->write({1, 2, 3}).count, 3u);
    Bytes buffer{0, 0, 0};
    EXPECT_EQ(node->getFeature(buffer).error, ENOTTY);
    node->wake();
    EXPECT_EQ(node->waitForInput(), HidrawNode::Wait::woken);
}

TEST(UdevHidrawKernelTest, StoppingEndsTheHotplugWait) {
    UdevHidrawKernel kernel;
    std::thread waiter([&] { EXPECT_EQ(kernel.waitForHotplug(), std::nullopt); });
    kernel.stopHotplug();
    waiter.join();
}

TEST(UdevHidrawKernelTest, TheServiceOnTheRealKernelStopsWhenDestroyed) {
    sim::VirtualClock clock;
    ThreadRunLoop loop(clock);
    auto service = std::make_unique<HidrawHidService>(loop);
    auto manager = service->makeManager();
    manager->setDeviceMatching(std::nullopt);
    // Whatever this machine has, every device listed carries its ids.
    for (const auto& device : manager->copyDevices()) {
        EXPECT_TRUE(device->integerProperty("VendorID").has_value());
    }
    manager.reset();
    service.reset();
}

TEST(UdevHidrawKernelTest, ADeviceOnAFileThatIsNoHidrawNodeAnswersAndCloses) {
    test::FakeSysfs sysfs;
    const Bytes descriptor{0x06, 0x00, 0xff, 0x09, 0x02, 0xa1, 0x01, 0x75, 0x08,
                           0x95, 0x04, 0x09, 0x02, 0xb1, 0x02, 0x91, 0x02, 0xc0};
    const auto syspath = sysfs.hidDevice(sysfs.root(), "0003:1532:0084.0001",
                                         "HID_ID=0003:00001532:00000084\n", descriptor, "hidraw0");
    auto description = describeHidrawNode(syspath);
    ASSERT_TRUE(description);
    sim::VirtualClock clock;
    ThreadRunLoop loop(clock);
    auto device = std::make_shared<HidrawDevice>(HidrawNodeName{syspath.string(), "/dev/null"},
                                                 std::move(*description),
                                                 std::make_shared<UdevHidrawKernel>(), loop);
    ASSERT_EQ(device->open(), HidStatus::success);
    EXPECT_EQ(device->setReport(HidReportType::output, 0, {1, 2, 3, 4}), HidStatus::success);
    Bytes report(4);
    EXPECT_EQ(device->getReport(HidReportType::feature, 0, report), HidStatus::unsupported);
    // Its reader finds nothing to read and ends rather than spinning; closing joins it.
    device->close();
}

}  // namespace
}  // namespace clikora::platform::linux
