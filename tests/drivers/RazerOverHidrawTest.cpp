// The Razer driver against its simulated mouse, with the Linux HID backend and a scripted hidraw
// node in between: what the driver builds is what the mouse gets, and back.
#include <gtest/gtest.h>

#include "drivers/RazerTestSupport.h"
#include "drivers/razer/RazerMouseDriver.h"
#include "platform/ScriptedHidraw.h"
#include "platform/linux/HidrawHidService.h"
#include "platform/sim/mice/SimRazerMouse.h"

namespace clikora {
namespace {

using platform::Bytes;
using Mouse = platform::sim::SimRazerMouse;

// The Razer fixture's clock, run loop and I/O queue, with the device from the hidraw backend
// instead of the simulated bus.
class RazerOverHidraw : public ::testing::Test, public test::RazerDriverFixture {
protected:
    RazerOverHidraw() {
        auto usb = sysfs_.usbDevice("1-2", {{"idVendor", "1532"}, {"idProduct", "00b7"}});
        node_ = {
            sysfs_
                .hidDevice(usb / "1-2:1.0", "0003:1532:00B7.0001",
                           "HID_ID=0003:00001532:000000B7\nHID_NAME=Razer Mouse\n",
                           test::recordedDescriptor("razer-blade17-if2-mouse-with-90byte-feature"),
                           "hidraw0")
                .string(),
            "/dev/hidraw0"};
        Mouse::Setup setup;
        setup.stages = {{1, 450, 500}, {2, 900, 1000}, {3, 1800, 2000}};
        setup.activeStage = 3;
        mouse_ = std::make_shared<Mouse>(setup);
        side_ = kernel_->plug(node_, false);
        test::connectModel(*side_, mouse_, false);
        service_ = std::make_unique<platform::linux::HidrawHidService>(world.loop, kernel_);
        manager_ = service_->makeManager();
        manager_->setDeviceMatching(platform::PropertyValue::Dictionary{
            {"VendorID", 0x1532}, {"MaxFeatureReportSize", 90}});
        manager_->setDeviceMatchingCallback(
            [this](const platform::HidDeviceRef& device) { device_ = device; });
        manager_->scheduleWithMainRunLoop();
        world.loop.runUntil([&] { return device_ != nullptr; });
        if (device_) driver = RazerMouseDriver::make(device_, std::nullopt, 0x1F, {world.clock});
    }

    test::FakeSysfs sysfs_;
    std::shared_ptr<test::ScriptedHidrawKernel> kernel_ =
        std::make_shared<test::ScriptedHidrawKernel>();
    platform::linux::HidrawNodeName node_;
    std::shared_ptr<test::ScriptedHidrawSide> side_;
    std::shared_ptr<Mouse> mouse_;
    std::unique_ptr<platform::linux::HidrawHidService> service_;
    std::unique_ptr<platform::HidManager> manager_;
    platform::HidDeviceRef device_;
};

TEST_F(RazerOverHidraw, ReadsAndWritesTheMouseThroughTheNode) {
    ASSERT_TRUE(driver);

    const auto metrics = call([&] { return driver->readMetrics(); });
    EXPECT_EQ(metrics.isConnected, true);
    EXPECT_EQ(metrics.dpi, 1800);
    EXPECT_EQ(metrics.pollingRateHz, 1000);
    EXPECT_EQ(metrics.dpiOptions, (std::vector<std::int64_t>{450, 900, 1800}));

    EXPECT_TRUE(call([&] { return driver->setDPI(1600, {400, 800, 1600}); }));
    EXPECT_EQ(mouse_->currentDPI(), (Mouse::Stage{2, 1600, 1600}));

    // Every buffer on the node is the driver's 90 bytes behind hidraw's 0 for an unnumbered
    // report.
    const auto calls = side_->calls();
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls) {
        ASSERT_EQ(call.buffer.size(), 91u);
        EXPECT_EQ(call.buffer[0], 0x00);
    }
}

TEST_F(RazerOverHidraw, AnUnpluggedMouseEndsTheReadWithoutAValue) {
    ASSERT_TRUE(driver);
    kernel_->unplug(node_);
    const auto metrics = call([&] { return driver->readMetrics(); });
    EXPECT_EQ(metrics.dpi, std::nullopt);
    EXPECT_TRUE(side_->calls().empty());
}

}  // namespace
}  // namespace clikora
