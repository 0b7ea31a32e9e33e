// Logitech HID++ 2.0 mice, on a cable and behind receivers, emulated at the kernel's boundary
// and driven by the device manager over the real hidraw backend.
#include <gtest/gtest.h>

#include "HidrawWorld.h"
#include "platform/sim/mice/DemoLogitechMice.h"
#include "platform/sim/mice/SimHidppReceiver.h"

namespace clikora::test {
namespace {

using platform::sim::HidProtocolModel;
using platform::sim::SimHidppDirectModel;
using platform::sim::SimHidppMouse;
using platform::sim::SimHidppReceiver;
using platform::sim::SimInputReport;

constexpr std::int64_t kLogitech = 0x046D;

// A paired device's hidraw node, as hid-logitech-dj makes it: the HID++ reports written there
// reach the receiver with the device's index, and its answers come back there.
class PairedNodeModel final : public HidProtocolModel {
public:
    PairedNodeModel(std::shared_ptr<HidProtocolModel> receiver, std::uint8_t index)
        : receiver_(std::move(receiver)), index_(index) {}
    platform::HidStatus reportWritten(platform::HidReportType type, std::uint32_t reportID,
                                      const Bytes& report,
                                      std::vector<SimInputReport>& replies) override {
        Bytes routed = report;
        if (routed.size() > 1) routed[1] = index_;
        return receiver_->reportWritten(type, reportID, routed, replies);
    }

private:
    std::shared_ptr<HidProtocolModel> receiver_;
    std::uint8_t index_;
};

// Descriptors. The kernel writes one descriptor for every mouse paired through a receiver, so
// the recorded one of a G Pro Wireless serves each. A corded mouse's HID++ interface has the
// short and long report collections of a receiver's; its pointer interface is a boot mouse's.
Bytes pairedMouseDescriptor() {
    return recordedDescriptor("logitech-dj-child-g-pro-wireless-4079-linux");
}
Bytes hidppDescriptor() {
    return recordedDescriptor("logitech-c547-lightspeed-receiver-if2-hidpp");
}
Bytes pointerDescriptor() {
    return recordedDescriptor("pixart-093a-2510-usb-mouse");
}

struct LogitechHidrawTest : ::testing::Test, HidrawWorld {
    std::shared_ptr<SimHidppReceiver> unifying;
    EmulatedUsbDevice* unifyingUsb = nullptr;
    std::size_t unifyingNode = 0;
    std::size_t pairedMouseNode = 0;

    // A Unifying receiver with an MX Master 3 in slot 1 and a K270 keyboard in slot 2: the
    // receiver's HID++ interface and the mouse's node below it.
    void plugUnifying() {
        unifying = std::make_shared<SimHidppReceiver>();
        unifying->pair(1, std::make_shared<SimHidppMouse>(demoWirelessLogitechMouse()));
        platform::sim::SimHidppMouseSpec keyboard;
        keyboard.name = "Wireless Keyboard K270";
        keyboard.transports = 0x04;
        keyboard.modelIDs = {0x4003};
        keyboard.features = {0x0003, 0x0005, 0x1004};
        unifying->pair(2, std::make_shared<SimHidppMouse>(keyboard));
        unifyingUsb = &plug({.port = "1-3",
                             .vendor = kLogitech,
                             .product = 0xC52B,
                             .manufacturer = "Logitech",
                             .name = "USB Receiver",
                             .bcdDevice = 0x1212});
        unifyingNode = unifyingUsb->addInterface(
            2, {.descriptor = recordedDescriptor("logitech-unifying-receiver-if2-hidpp-dj"),
                .model = unifying});
        pairedMouseNode = unifyingUsb->addPaired(
            unifyingNode, {.descriptor = pairedMouseDescriptor(),
                           .model = std::make_shared<PairedNodeModel>(unifying, 1),
                           .product = 0x4082,
                           .name = "Logitech Wireless Mouse PID:4082"});
    }

    const MouseDevice* watchUntilRead(std::int64_t product) {
        const auto* found = waitForMouse(kLogitech, product);
        if (!found) return nullptr;
        watch(found->id);
        return waitForMouse(kLogitech, product,
                            [](const MouseDevice& m) { return m.dpi && m.batteryPercent; });
    }
};

TEST_F(LogitechHidrawTest, ACordedMouseIsDrivenThroughItsHidppInterface) {
    auto firmware = std::make_shared<SimHidppMouse>(demoCordedLogitechMouse());
    auto& usb = plug({.port = "1-2",
                      .vendor = kLogitech,
                      .product = 0xC08B,
                      .manufacturer = "Logitech",
                      .name = "G502 HERO Gaming Mouse"});
    usb.addInterface(0, {.descriptor = pointerDescriptor()});
    usb.addInterface(1, {.descriptor = hidppDescriptor(),
                         .model = std::make_shared<SimHidppDirectModel>(firmware)});
    start();
    const auto* found = waitForMouse(kLogitech, 0xC08B);
    ASSERT_TRUE(found);
    watch(found->id);
    found = waitForMouse(kLogitech, 0xC08B, [](const MouseDevice& m) { return m.canChangeDPI; });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->driverID, "logitech-hidpp");
    EXPECT_EQ(found->dpi, 1600);
    EXPECT_EQ(found->pollingRateHz, 1000);
    EXPECT_TRUE(manager->setDPI(3200, found->id));
    EXPECT_TRUE(waitFor([&] { return firmware->dpi() == 3200; }));
}

TEST_F(LogitechHidrawTest, AMousePairedWithAUnifyingReceiverBesideAKeyboardIsRead) {
    plugUnifying();
    start();
    const auto* found = watchUntilRead(0x4082);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->driverID, "logitech-hidpp");
    EXPECT_EQ(found->isConnected, true);
    EXPECT_EQ(found->dpi, 1000);
    EXPECT_EQ(found->batteryPercent, 75);
}

TEST_F(LogitechHidrawTest, AMouseBehindALightspeedReceiverIsRead) {
    auto receiver = std::make_shared<SimHidppReceiver>();
    auto spec = demoWirelessLogitechMouse();
    spec.name = "G Pro Wireless";
    spec.modelIDs = {0x4079};
    spec.transports = 0x04;
    spec.batteryPercent = 40;
    receiver->pair(1, std::make_shared<SimHidppMouse>(spec));
    auto& usb = plug({.port = "1-8",
                      .vendor = kLogitech,
                      .product = 0xC547,
                      .manufacturer = "Logitech",
                      .name = "USB Receiver"});
    const auto hidpp = usb.addInterface(2, {.descriptor = hidppDescriptor(), .model = receiver});
    usb.addPaired(hidpp, {.descriptor = pairedMouseDescriptor(),
                          .model = std::make_shared<PairedNodeModel>(receiver, 1),
                          .product = 0x4079,
                          .name = "Logitech G Pro Wireless"});
    start();
    const auto* found = watchUntilRead(0x4079);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->driverID, "logitech-hidpp");
    EXPECT_EQ(found->batteryPercent, 40);
    EXPECT_EQ(found->dpi, 1000);
}

// The HID++ requests that reached the device at `index` through any of the nodes.
std::size_t requestsTo(EmulatedUsbDevice& usb, std::initializer_list<std::size_t> nodes,
                       std::uint8_t index) {
    std::size_t count = 0;
    for (auto node : nodes) {
        for (const auto& request : usb.node(node).requests()) {
            if (request.buffer.size() > 1 && request.buffer[1] == index) ++count;
        }
    }
    return count;
}

TEST_F(LogitechHidrawTest, ASwitchedOffMouseBesideAnAnsweringKeyboardIsLeftAlone) {
    plugUnifying();
    auto& usb = *unifyingUsb;
    const auto hidpp = unifyingNode;
    const auto child = pairedMouseNode;
    start();
    const auto* found = watchUntilRead(0x4082);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->isConnected, true);

    // Read once a second while it answers.
    constexpr double kWindow = 3.0;
    auto before = requestsTo(usb, {hidpp, child}, 1);
    waitFor([] { return false; }, kWindow);
    EXPECT_GE(requestsTo(usb, {hidpp, child}, 1) - before, 3u);

    // Switched off: the receiver passes nothing back for it, while the keyboard answers. Once a
    // read has found it silent, it is listed as not connected and its next try is five seconds
    // away.
    unifying->setSilent(1, true);
    const auto atOff = requestsTo(usb, {hidpp, child}, 1);
    ASSERT_TRUE(waitFor([&] { return requestsTo(usb, {hidpp, child}, 1) > atOff; }));
    ASSERT_TRUE(waitFor([&] { return !manager->liveRefreshInProgress(); }));
    ASSERT_TRUE(waitForMouse(kLogitech, 0x4082,
                             [](const MouseDevice& m) { return m.isConnected == false; }));
    before = requestsTo(usb, {hidpp, child}, 1);
    waitFor([] { return false; }, kWindow);
    EXPECT_EQ(requestsTo(usb, {hidpp, child}, 1) - before, 0u);
    const auto* off = mouse(kLogitech, 0x4082);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->isConnected, false);
}

}  // namespace
}  // namespace clikora::test
