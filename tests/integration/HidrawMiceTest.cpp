// The device manager over the real hidraw backend, against mice emulated at the kernel's
// boundary: sysfs, udev and the hidraw nodes' reads, writes and ioctls.
#include <gtest/gtest.h>

#include "HidrawWorld.h"
#include "platform/sim/mice/SimRazerMouse.h"

namespace clikora::test {
namespace {

using platform::sim::SimRazerMouse;

constexpr std::int64_t kRazer = 0x1532;
constexpr std::int64_t kDeathAdderV2 = 0x0084;

struct HidrawMiceTest : ::testing::Test, HidrawWorld {
    std::shared_ptr<SimRazerMouse> razer;

    // A DeathAdder V2 on a cable: one interface, the mouse, which also carries the 90-byte
    // feature report.
    EmulatedUsbDevice& plugRazer(const std::string& port = "1-4") {
        SimRazerMouse::Setup setup;
        // The DeathAdder V2's firmware answers transaction 0x3F only.
        setup.transactionID = 0x3F;
        setup.stages = {{1, 400, 400}, {2, 800, 800}, {3, 1600, 1600}};
        setup.activeStage = 2;
        setup.pollingRateHz = 500;
        razer = std::make_shared<SimRazerMouse>(setup);
        auto& usb = plug({.port = port,
                          .vendor = kRazer,
                          .product = kDeathAdderV2,
                          .manufacturer = "Razer",
                          .name = "Razer DeathAdder V2"});
        usb.addInterface(
            0, {.descriptor = recordedDescriptor("razer-blade17-if2-mouse-with-90byte-feature"),
                .model = razer});
        return usb;
    }
};

TEST_F(HidrawMiceTest, ARazerMouseIsFoundReadAndWritten) {
    plugRazer();
    start();
    const auto* mouse = waitForMouse(kRazer, kDeathAdderV2);
    ASSERT_TRUE(mouse);
    watch(mouse->id);
    mouse =
        waitForMouse(kRazer, kDeathAdderV2, [](const MouseDevice& m) { return m.canChangeDPI; });
    ASSERT_TRUE(mouse);
    EXPECT_EQ(mouse->driverID, "razer-vendor-90");
    EXPECT_TRUE(mouse->driverActive);
    EXPECT_EQ(mouse->productName, "Razer DeathAdder V2");
    EXPECT_EQ(mouse->dpi, 800);
    EXPECT_EQ(mouse->pollingRateHz, 500);
    EXPECT_EQ(mouse->dpiOptions, (std::vector<std::int64_t>{400, 800, 1600}));

    const auto id = mouse->id;
    EXPECT_TRUE(manager->setDPI(1600, id));
    EXPECT_TRUE(waitFor([&] { return razer->currentDPI().x == 1600; }));
}

}  // namespace
}  // namespace clikora::test
