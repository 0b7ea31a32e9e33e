// The device manager over the real hidraw backend, against mice emulated at the kernel's
// boundary: sysfs, udev and the hidraw nodes' reads, writes and ioctls.
#include <gtest/gtest.h>

#include <ostream>

#include "HidrawWorld.h"
#include "platform/sim/mice/SimRazerMouse.h"
#include "platform/sim/mice/SimSteelSeriesMouse.h"

namespace clikora::test {
namespace {

using platform::sim::SimRazerMouse;
using platform::sim::SimSteelSeriesMouse;

constexpr std::int64_t kRazer = 0x1532;
constexpr std::int64_t kDeathAdderV2 = 0x0084;
constexpr std::int64_t kSteelSeries = 0x1038;
constexpr std::int64_t kRival310 = 0x1720;

// The vendor interface of a SteelSeries mouse of protocol version 2: 64-byte output and input
// reports, unnumbered, on usage page 0xFFC0. Written for these tests; no recording of it exists.
const Bytes kSteelSeriesVendorDescriptor = {
    0x06, 0xC0, 0xFF,  // usage page 0xFFC0
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // application collection
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   8 bits
    0x95, 0x40,        //   64 of them
    0x09, 0x01,        //   usage 1
    0x81, 0x02,        //   input
    0x09, 0x01,        //   usage 1
    0x91, 0x02,        //   output
    0xC0,
};

bool hasDPI(const MouseDevice& mouse) {
    return mouse.dpi.has_value();
}
bool writable(const MouseDevice& mouse) {
    return mouse.canChangeDPI;
}

struct HidrawMiceTest : ::testing::Test, HidrawWorld {
    std::shared_ptr<SimRazerMouse> razer;
    std::shared_ptr<SimSteelSeriesMouse> steelSeries;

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

    // A Rival 310: the pointer interface the desktop moves with, and the vendor interface the
    // commands go to.
    EmulatedUsbDevice& plugSteelSeries(const std::string& port = "1-5") {
        steelSeries = std::make_shared<SimSteelSeriesMouse>(2);
        auto& usb = plug({.port = port,
                          .vendor = kSteelSeries,
                          .product = kRival310,
                          .manufacturer = "SteelSeries",
                          .name = "SteelSeries Rival 310 eSports Mouse"});
        usb.addInterface(0, {.descriptor = recordedDescriptor("steelseries-rival310-pointer-if")});
        usb.addInterface(1, {.descriptor = kSteelSeriesVendorDescriptor, .model = steelSeries});
        return usb;
    }

    // Finds the mouse, watches it and waits until its writes were verified.
    const MouseDevice* watchUntilWritable(std::int64_t vendor, std::int64_t product) {
        const auto* mouse = waitForMouse(vendor, product);
        if (!mouse) return nullptr;
        watch(mouse->id);
        return waitForMouse(vendor, product, writable);
    }
};

TEST_F(HidrawMiceTest, ARazerMouseIsFoundReadAndWritten) {
    plugRazer();
    start();
    const auto* mouse = watchUntilWritable(kRazer, kDeathAdderV2);
    ASSERT_TRUE(mouse);
    EXPECT_EQ(mouse->driverID, "razer-vendor-90");
    EXPECT_TRUE(mouse->driverActive);
    EXPECT_EQ(mouse->productName, "Razer DeathAdder V2");
    EXPECT_EQ(mouse->dpi, 800);
    EXPECT_EQ(mouse->pollingRateHz, 500);
    EXPECT_EQ(mouse->dpiOptions, (std::vector<std::int64_t>{400, 800, 1600}));

    EXPECT_TRUE(manager->setDPI(1600, mouse->id));
    EXPECT_TRUE(waitFor([&] { return razer->currentDPI().x == 1600; }));
    // Every request crossed the node as hidraw frames it: 90 bytes behind the 0 of an
    // unnumbered report.
    for (const auto& request : plugged[0]->node(0).requests()) {
        ASSERT_EQ(request.buffer.size(), 91u);
        EXPECT_EQ(request.buffer[0], 0);
    }
}

TEST_F(HidrawMiceTest, ASteelSeriesMouseIsFoundOnItsPointerAndDrivenThroughItsVendorInterface) {
    auto& usb = plugSteelSeries();
    start();
    const auto* mouse = watchUntilWritable(kSteelSeries, kRival310);
    ASSERT_TRUE(mouse);
    EXPECT_EQ(mouse->driverID, "steelseries");
    EXPECT_EQ(mouse->dpi, 800);

    EXPECT_TRUE(manager->setDPI(1600, mouse->id));
    EXPECT_TRUE(waitFor([&] { return steelSeries->stageDpi(0) == 1600; }));
    // The pointer interface only moves the pointer: nothing was asked of it.
    EXPECT_TRUE(usb.node(0).requests().empty());
    EXPECT_FALSE(usb.node(1).requests().empty());
}

TEST_F(HidrawMiceTest, AMouseUnpluggedAndPluggedAgainIsFollowed) {
    plugRazer();
    start();
    const auto* found = waitForMouse(kRazer, kDeathAdderV2);
    ASSERT_TRUE(found);
    const auto id = found->id;
    watch(id);
    ASSERT_TRUE(waitForMouse(kRazer, kDeathAdderV2, hasDPI));

    plugged[0]->unplug();
    EXPECT_TRUE(waitFor([&] { return mouse(kRazer, kDeathAdderV2) == nullptr; }));
    // The backend let go of the node.
    EXPECT_TRUE(pollFor([&] { return plugged[0]->node(0).openClients() == 0; }));

    // Back in the same port: another node, the same mouse, read again.
    plugRazer();
    found = waitForMouse(kRazer, kDeathAdderV2, hasDPI);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dpi, 800);
    EXPECT_TRUE(waitFor([&] { return plugged[1]->node(0).requestCount() > 0; }));
}

TEST_F(HidrawMiceTest, AMouseThatNeverAnswersHoldsNothingUp) {
    auto& silent = plugRazer();
    silent.node(0).setSilent(true);
    plugSteelSeries();
    start();
    const auto* quiet = waitForMouse(kRazer, kDeathAdderV2);
    ASSERT_TRUE(quiet);
    watch(quiet->id);
    const auto* other = watchUntilWritable(kSteelSeries, kRival310);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->dpi, 800);
    EXPECT_TRUE(waitFor([&] { return silent.node(0).requestCount() > 0; }));
    quiet = mouse(kRazer, kDeathAdderV2);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->dpi, std::nullopt);
    EXPECT_FALSE(quiet->canChangeDPI);

    // Unplugged while asked, it goes from the list like any other.
    silent.unplug();
    EXPECT_TRUE(waitFor([&] { return mouse(kRazer, kDeathAdderV2) == nullptr; }));
}

TEST_F(HidrawMiceTest, AFloodOfInputReportsIsTakenWithoutPilingUpAndTheMouseStillAnswers) {
    auto& usb = plugSteelSeries();
    start();
    const auto* mouse = watchUntilWritable(kSteelSeries, kRival310);
    ASSERT_TRUE(mouse);
    const auto id = mouse->id;
    // A short report no command asked for, over and over, as fast as the reader takes them.
    constexpr std::size_t kFlood = 5000;
    usb.node(1).flood(Bytes(8, 0xEE), kFlood);
    EXPECT_TRUE(waitFor([&] { return usb.node(1).reportsRead() >= kFlood; }, 60));
    EXPECT_TRUE(manager->setDPI(1600, id));
    EXPECT_TRUE(waitFor([&] { return steelSeries->stageDpi(0) == 1600; }));
}

// A HID device whose sysfs entry is broken in one way; the mouse plugged beside it still works.
struct BrokenHid {
    const char* what;
    Bytes descriptor;
    std::string hidID;
};

void PrintTo(const BrokenHid& broken, std::ostream* out) {
    *out << broken.what;
}

struct HidrawBrokenDeviceTest : HidrawMiceTest, ::testing::WithParamInterface<BrokenHid> {};

TEST_P(HidrawBrokenDeviceTest, IsLeftOutWhileTheOthersWork) {
    const auto& broken = GetParam();
    auto& usb = plug({.port = "1-7",
                      .vendor = kRazer,
                      .product = 0x0043,
                      .manufacturer = "Razer",
                      .name = "Broken"});
    usb.addInterface(0, {.descriptor = broken.descriptor, .rawHidID = broken.hidID});
    plugRazer();
    start();
    ASSERT_TRUE(watchUntilWritable(kRazer, kDeathAdderV2));
    EXPECT_EQ(mouse(kRazer, 0x0043), nullptr);
    EXPECT_TRUE(usb.node(0).requests().empty());
}

const Bytes kMouseDescriptor = recordedDescriptor("pixart-093a-2510-usb-mouse");

Bytes repeated(std::size_t size) {
    Bytes bytes;
    while (bytes.size() < size)
        bytes.insert(bytes.end(), kMouseDescriptor.begin(), kMouseDescriptor.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidrawBrokenDeviceTest,
    ::testing::Values(BrokenHid{"garbage descriptor", Bytes{0xFF, 0xFF, 0xFF, 0x13, 0x37, 0xA1},
                                ""},
                      BrokenHid{"empty descriptor", Bytes{}, ""},
                      BrokenHid{"cut descriptor",
                                Bytes(kMouseDescriptor.begin(), kMouseDescriptor.begin() + 7), ""},
                      BrokenHid{"unclosed collections", Bytes(200, 0xA1), ""},
                      BrokenHid{"descriptor past the kernel's size", repeated(1 << 20), ""},
                      BrokenHid{"HID_ID not numbers", kMouseDescriptor, "zzzz:yyyy:xxxx"},
                      BrokenHid{"HID_ID too large", kMouseDescriptor, "0003:000123456:00000043"},
                      BrokenHid{"HID_ID cut short", kMouseDescriptor, "0003:00001532"},
                      BrokenHid{"HID_ID empty", kMouseDescriptor, ":"}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    });

}  // namespace
}  // namespace clikora::test
