// The evdev backend over the real kernel calls (libevdev, uinput, libudev, poll), against a
// mouse's event node and /dev/uinput emulated at the kernel's boundary.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "EmulatedInputNodes.h"
#include "platform/SystemClock.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/EvdevEventServices.h"

namespace clikora::test {
namespace {

using platform::EventMask;
using platform::EventType;
using platform::TapDecision;

constexpr EventMask kButtons = platform::eventMaskBit(EventType::leftMouseDown) |
                               platform::eventMaskBit(EventType::leftMouseUp) |
                               platform::eventMaskBit(EventType::rightMouseDown) |
                               platform::eventMaskBit(EventType::rightMouseUp);

struct Probe {
    std::vector<EventType> seen;
    TapDecision leftDecision = TapDecision::pass;
    std::unique_ptr<platform::EventTap> tap;
    std::unique_ptr<platform::EventTapSource> source;

    static TapDecision callback(platform::TapProxy, EventType type, platform::Event&,
                                void* userInfo) {
        auto* probe = static_cast<Probe*>(userInfo);
        probe->seen.push_back(type);
        const bool left = type == EventType::leftMouseDown || type == EventType::leftMouseUp;
        return left ? probe->leftDecision : TapDecision::pass;
    }
};

// A USB mouse's input device with its event node, and /dev/uinput, in a test bed; the evdev
// services on the real kernel calls. Time is real: the reader thread and the emulated kernel
// run on their own, and waits are on conditions with a bound.
struct EvdevUinputTest : ::testing::Test {
    UmockdevTestbed testbed;
    platform::SystemClock& clock = platform::SystemClock::shared();
    platform::ThreadRunLoop loop{clock};
    std::unique_ptr<EmulatedEvdevMouse> mouse;
    std::unique_ptr<EmulatedUinput> uinput;
    std::string mouseInput;
    std::string mouseEvent;
    std::unique_ptr<platform::linux::EvdevEventServices> services;
    Probe probe;

    EvdevUinputTest() {
        testbed.setChangeListener([this] { loop.post([] {}); });
    }
    ~EvdevUinputTest() override {
        probe.source.reset();
        probe.tap.reset();
        services.reset();
        testbed.setChangeListener(nullptr);
    }

    void plugMouse() {
        const std::string hid = "pci0000:00/0000:00:14.0/usb1/1-9/1-9:1.0/0003:093A:2510.0009";
        UmockdevTestbed::Device input;
        input.path = hid + "/input/input20";
        input.subsystem = "input";
        input.attributes = {{"name", "PixArt USB Optical Mouse"}};
        input.properties = {{"ID_INPUT", "1"}, {"ID_INPUT_MOUSE", "1"}};
        mouseInput = testbed.add(input);
        UmockdevTestbed::Device event;
        event.path = input.path + "/event20";
        event.subsystem = "input";
        event.node = "input/event20";
        event.majorMinor = "13:84";
        event.properties = input.properties;
        DeviceCapabilities description(
            {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA},
            {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES});
        description.miscellaneous = {MSC_SCAN};
        description.name = "PixArt USB Optical Mouse";
        description.bus = BUS_USB;
        description.vendor = 0x093A;
        description.product = 0x2510;
        description.version = 0x0111;
        mouse = std::make_unique<EmulatedEvdevMouse>(testbed, "/dev/input/event20", description);
        mouseEvent = testbed.add(event);
        mouse->nodeCreated();
    }

    void unplugMouse() {
        mouse->unplug();
        testbed.remove(mouseEvent);
        testbed.remove(mouseInput);
    }

    void plugUinput(bool refuseCreation = false) {
        UmockdevTestbed::Device misc;
        misc.path = "virtual/misc/uinput";
        misc.subsystem = "misc";
        misc.node = "uinput";
        misc.majorMinor = "10:223";
        uinput = std::make_unique<EmulatedUinput>(testbed, refuseCreation);
        testbed.add(misc);
        uinput->nodeCreated();
    }

    // The services first open the mouse; the tap then makes them read it, and grab it.
    void start() {
        services = std::make_unique<platform::linux::EvdevEventServices>(
            loop, clock, platform::linux::makeSystemEvdevKernel());
        ASSERT_TRUE(waitFor([&] { return mouse->openClients() == 1; }));
        probe.tap =
            services->createTap(platform::TapLocation::hid, platform::TapPlacement::headInsert,
                                platform::TapOptions::filter, kButtons, &Probe::callback, &probe);
        probe.source = probe.tap->createRunLoopSource();
        probe.source->addToRunLoop(loop);
    }

    bool waitFor(const std::function<bool()>& condition, double bound = 10) {
        return loop.runUntil(condition, bound);
    }

    // Grabbed, the mouse is read from the reader's next turn on; what comes before is dropped
    // as history, and nothing tells when that turn came: right clicks until one passes, within
    // the bound. What the test looks at starts after it.
    bool readyForClicks() {
        if (!waitFor([&] { return mouse->grabbed(); })) return false;
        for (int attempt = 0; attempt < 40; ++attempt) {
            click(BTN_RIGHT);
            if (waitFor([&] { return wrote({EV_KEY, BTN_RIGHT, 0}); }, 0.25)) {
                probe.seen.clear();
                mark = uinput->events().size();
                return true;
            }
        }
        return false;
    }

    void click(std::uint16_t button) {
        mouse->send({{EV_KEY, button, 1}});
        mouse->send({{EV_KEY, button, 0}});
    }

    bool wrote(RawEvent event) const {
        const auto events = uinput->events();
        return std::find(events.begin() + static_cast<std::ptrdiff_t>(mark), events.end(), event) !=
               events.end();
    }

    std::size_t mark = 0;
};

TEST_F(EvdevUinputTest, WithUinputTheMouseIsGrabbedAndItsClicksPassThroughTheVirtualDevice) {
    plugMouse();
    plugUinput();
    start();
    ASSERT_TRUE(readyForClicks());
    EXPECT_TRUE(uinput->created());
    // The mouse's own device, under the mouse's name.
    EXPECT_EQ(uinput->name(), "PixArt USB Optical Mouse");

    click(BTN_LEFT);
    ASSERT_TRUE(waitFor([&] { return wrote({EV_KEY, BTN_LEFT, 0}); }));
    EXPECT_EQ(probe.seen,
              (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp}));
    EXPECT_TRUE(wrote({EV_KEY, BTN_LEFT, 1}));
}

TEST_F(EvdevUinputTest, AClickTheTapSwallowsNeverReachesTheVirtualDevice) {
    plugMouse();
    plugUinput();
    start();
    ASSERT_TRUE(readyForClicks());
    probe.leftDecision = TapDecision::swallow;
    click(BTN_LEFT);
    // The right click after it passes; once it is out, the left one had its turn.
    click(BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return wrote({EV_KEY, BTN_RIGHT, 0}); }));
    EXPECT_FALSE(wrote({EV_KEY, BTN_LEFT, 1}));
    EXPECT_FALSE(wrote({EV_KEY, BTN_LEFT, 0}));
}

TEST_F(EvdevUinputTest, AButtonHeldWhenTheMouseIsUnpluggedIsReleased) {
    plugMouse();
    plugUinput();
    start();
    ASSERT_TRUE(readyForClicks());
    mouse->send({{EV_KEY, BTN_LEFT, 1}});
    ASSERT_TRUE(waitFor([&] { return wrote({EV_KEY, BTN_LEFT, 1}); }));

    unplugMouse();
    EXPECT_TRUE(waitFor([&] { return wrote({EV_KEY, BTN_LEFT, 0}); }));
}

TEST_F(EvdevUinputTest, WithoutAVirtualDeviceTheMouseIsNotGrabbed) {
    plugMouse();
    plugUinput(true);
    start();
    ASSERT_TRUE(waitFor([&] { return uinput->creationsRefused() > 0; }));
    // Its clicks are read, and go on as they came.
    click(BTN_LEFT);
    EXPECT_TRUE(waitFor([&] { return mouse->reportsRead() >= 2; }));
    EXPECT_EQ(mouse->grabCount(), 0);
    EXPECT_FALSE(uinput->created());
}

}  // namespace
}  // namespace clikora::test
