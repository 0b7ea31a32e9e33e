// The evdev backend, over the real kernel calls, against input devices of many kinds as udev and
// the kernel show them: each is emulated from a real device's name, ids, properties and codes
// (libinput's test device definitions are the source of most), classified by udev's own
// input_id builtin and mouse hwdb as udev would, next to a plain mouse that tells when every
// device present has been looked at. What is asked: is it grabbed; does each frame of a grabbed
// one leave whole, in one write, through a device of its own; and does udev, running the same
// builtins and lookups on that device (with this program's rule for the copies), give it the same
// ID_INPUT_* and MOUSE_* properties as the original.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "EmulatedInputNodes.h"
#include "UdevProbe.h"
#include "platform/Console.h"
#include "platform/SystemClock.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/EvdevEventServices.h"

namespace clikora::platform::linux {

// Failures name what differs.
void PrintTo(const DeviceCapabilities& d, std::ostream* out) {
    const auto list = [&](const char* what, const std::vector<std::uint16_t>& codes) {
        *out << " " << what << "[";
        for (std::uint16_t code : codes) *out << std::hex << code << std::dec << " ";
        *out << "]";
    };
    *out << "\"" << d.name << "\" phys \"" << d.phys << "\" ids " << std::hex << d.bus << ":"
         << d.vendor << ":" << d.product << ":" << d.version << std::dec;
    list("props", d.properties);
    list("keys", d.keys);
    list("rel", d.relativeAxes);
    list("msc", d.miscellaneous);
    *out << " abs[";
    for (const auto& a : d.absoluteAxes) {
        *out << a.code << ":" << a.value << "," << a.minimum << "," << a.maximum << "," << a.fuzz
             << "," << a.flat << "," << a.resolution << " ";
    }
    *out << "]";
}

}  // namespace clikora::platform::linux

namespace clikora::test {
namespace {

using platform::EventType;
using platform::TapDecision;
using platform::linux::AbsoluteAxis;

constexpr RawEvent kSyn{EV_SYN, SYN_REPORT, 0};

struct DeviceKind {
    const char* label;
    DeviceCapabilities device;
    std::vector<std::uint16_t> switches;
    // What udev's other rules say of it besides input_id and the mouse database.
    UdevProperties moreProperties;
    std::set<std::uint16_t> heldFromStart;
    bool grabbed = false;
    // A grabbed one's frame, to leave whole.
    std::vector<RawEvent> frame;
};

void PrintTo(const DeviceKind& kind, std::ostream* out) {
    *out << kind.label;
}

std::vector<std::uint16_t> range(std::uint16_t first, std::uint16_t last) {
    std::vector<std::uint16_t> codes;
    for (unsigned code = first; code <= last; ++code) codes.push_back(std::uint16_t(code));
    return codes;
}

std::vector<std::uint16_t> sorted(std::vector<std::uint16_t> codes) {
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

DeviceCapabilities device(const char* name, std::uint16_t bus, std::uint16_t vendor,
                          std::uint16_t product, std::uint16_t version, const char* phys,
                          std::vector<std::uint16_t> keys, std::vector<std::uint16_t> relative) {
    DeviceCapabilities d(sorted(std::move(keys)), sorted(std::move(relative)));
    d.name = name;
    d.bus = bus;
    d.vendor = vendor;
    d.product = product;
    d.version = version;
    d.phys = phys;
    return d;
}

AbsoluteAxis axis(std::uint16_t code, std::int32_t minimum, std::int32_t maximum,
                  std::int32_t resolution = 0) {
    return AbsoluteAxis{code, 0, minimum, maximum, 0, 0, resolution};
}

const std::vector<std::uint16_t> kThreeButtons = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
const std::vector<std::uint16_t> kFiveButtons = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE,
                                                 BTN_EXTRA};

DeviceCapabilities withScanCodes(DeviceCapabilities d) {
    d.miscellaneous = {MSC_SCAN};
    return d;
}

std::vector<DeviceKind> deviceKinds() {
    std::vector<DeviceKind> kinds;
    const auto plain = withScanCodes(device("Lenovo Optical USB Mouse", BUS_USB, 0x17EF, 0x6019,
                                            0x0111, "usb-0000:00:14.0-2/input0", kThreeButtons,
                                            {REL_X, REL_Y, REL_WHEEL}));
    kinds.push_back({"PlainMouse",
                     plain,
                     {},
                     {},
                     {},
                     true,
                     {{EV_MSC, MSC_SCAN, 90001}, {EV_KEY, BTN_LEFT, 1}, {EV_REL, REL_X, 2}}});
    // In udev's mouse database: a 300 dpi trackball.
    kinds.push_back(
        {"TrackballWithDpi",
         withScanCodes(device("Logitech USB Trackball", BUS_USB, 0x046D, 0xC408, 0x0110,
                              "usb-0000:00:14.0-3/input0", kFiveButtons, {REL_X, REL_Y})),
         {},
         {},
         {},
         true,
         {{EV_REL, REL_Y, -1}, {EV_MSC, MSC_SCAN, 90004}, {EV_KEY, BTN_SIDE, 1}}});
    auto hires = withScanCodes(device(
        "Logitech MX Master 3", BUS_BLUETOOTH, 0x046D, 0xB023, 0x0011, "c8:3d:d4:58:21:07",
        {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK, BTN_TASK},
        {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}));
    kinds.push_back({"HighResolutionWheels",
                     hires,
                     {},
                     {},
                     {},
                     true,
                     {{EV_REL, REL_WHEEL_HI_RES, 60}, {EV_REL, REL_X, -3}}});
    // In udev's mouse database with its wheel's click angle; the wheel tilts.
    kinds.push_back({"TiltWheel",
                     withScanCodes(device("Logitech M325", BUS_USB, 0x046D, 0x400A, 0x0111,
                                          "usb-0000:00:14.0-4/input2:1", kFiveButtons,
                                          {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL})),
                     {},
                     {},
                     {},
                     true,
                     {{EV_REL, REL_HWHEEL, -1}}});
    // Keyboard keys and absolute axes besides the pointer.
    auto roccat = device("ROCCAT ROCCAT Kone XTD", BUS_USB, 0x1E7D, 0x2E22, 0x0111,
                         "usb-0000:00:14.0-5/input1",
                         {KEY_ESC, KEY_ENTER, KEY_KPMINUS, KEY_KPPLUS, KEY_UP, KEY_LEFT, KEY_RIGHT,
                          KEY_DOWN, KEY_MUTE, KEY_VOLUMEDOWN, KEY_VOLUMEUP, KEY_POWER, KEY_PAUSE,
                          BTN_0, BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA},
                         {REL_X, REL_Y, REL_HWHEEL, REL_DIAL, REL_WHEEL});
    roccat.absoluteAxes = {axis(ABS_VOLUME, 0, 572), axis(ABS_MISC, 0, 0),
                           axis(ABS_MISC + 1, 0, 0)};
    roccat.miscellaneous = {MSC_SCAN};
    kinds.push_back({"KeysAndAbsoluteAxes",
                     roccat,
                     {},
                     {},
                     {},
                     true,
                     {{EV_KEY, KEY_VOLUMEUP, 1},
                      {EV_ABS, ABS_VOLUME, 100},
                      {EV_REL, REL_X, 1},
                      {EV_ABS, ABS_MISC, 0}}});
    // Its mode switch is a key held all the time.
    kinds.push_back({"ModeKeyHeld",
                     device("Saitek Cyborg R.A.T.5 Mouse", BUS_USB, 0x06A3, 0x0CD5, 0x0111,
                            "usb-0000:00:14.0-6/input0",
                            {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_FORWARD,
                             BTN_BACK, BTN_TASK, 0x118, 0x119, 0x11A},
                            {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL}),
                     {},
                     {},
                     {0x118},
                     true,
                     {{EV_KEY, 0x118, 0}, {EV_KEY, BTN_LEFT, 1}}});
    auto trackpoint = device("TPPS/2 IBM TrackPoint", BUS_I8042, 0x0002, 0x000A, 0x0000,
                             "isa0060/serio1/input0", kThreeButtons, {REL_X, REL_Y});
    trackpoint.properties = {INPUT_PROP_POINTER, INPUT_PROP_POINTING_STICK};
    kinds.push_back({"PointingStick", trackpoint, {}, {}, {}, false, {}});
    kinds.push_back(
        {"IgnoredByTheDesktop", plain, {}, {{"LIBINPUT_IGNORE_DEVICE", "1"}}, {}, false, {}});
    // A mouse's codes with a tablet-mode switch beside them on the same node.
    kinds.push_back({"MouseAndSwitch", plain, {SW_TABLET_MODE}, {}, {}, false, {}});
    auto tablet = device("QEMU QEMU USB Tablet", BUS_USB, 0x0627, 0x0001, 0x0001,
                         "usb-0000:00:01.2-1/input0", kThreeButtons, {REL_WHEEL});
    tablet.absoluteAxes = {axis(ABS_X, 0, 32767), axis(ABS_Y, 0, 32767)};
    kinds.push_back({"VirtualMachinePointer", tablet, {}, {}, {}, false, {}});
    auto touchpad = device("SynPS/2 Synaptics TouchPad", BUS_I8042, 0x0002, 0x0007, 0x01B1,
                           "isa0060/serio1/input0",
                           {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOOL_QUINTTAP, BTN_TOUCH,
                            BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP, BTN_TOOL_QUADTAP},
                           {});
    touchpad.properties = {INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD};
    touchpad.absoluteAxes = {axis(ABS_X, 1472, 5472, 75),
                             axis(ABS_Y, 1408, 4448, 129),
                             axis(ABS_PRESSURE, 0, 255),
                             axis(ABS_TOOL_WIDTH, 0, 15),
                             axis(ABS_MT_SLOT, 0, 1),
                             axis(ABS_MT_POSITION_X, 1472, 5472),
                             axis(ABS_MT_POSITION_Y, 1408, 4448),
                             axis(ABS_MT_TRACKING_ID, 0, 65535)};
    kinds.push_back({"Touchpad", touchpad, {}, {}, {}, false, {}});
    auto pen = device(
        "Wacom Intuos5 touch M Pen", BUS_USB, 0x056A, 0x0027, 0x0110, "usb-0000:00:14.0-7/input0",
        {BTN_0, BTN_1, BTN_2, BTN_3, BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA,
         BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOOL_BRUSH, BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH,
         BTN_TOOL_MOUSE, BTN_TOOL_LENS, BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2},
        {REL_WHEEL});
    pen.absoluteAxes = {axis(ABS_X, 0, 44704, 200), axis(ABS_Y, 0, 27940, 200),
                        axis(ABS_Z, -900, 899),     axis(ABS_THROTTLE, -1023, 1023),
                        axis(ABS_WHEEL, 0, 1023),   axis(ABS_PRESSURE, 0, 2047),
                        axis(ABS_DISTANCE, 0, 63),  axis(ABS_TILT_X, 0, 127),
                        axis(ABS_TILT_Y, 0, 127),   axis(ABS_MISC, 0, 0)};
    pen.properties = {INPUT_PROP_POINTER};
    pen.miscellaneous = {MSC_SERIAL};
    kinds.push_back({"Tablet", pen, {}, {}, {}, false, {}});
    auto keys = range(KEY_ESC, KEY_KPDOT);
    for (std::uint16_t code :
         {KEY_102ND, KEY_F11,      KEY_F12,       KEY_KPENTER,  KEY_RIGHTCTRL, KEY_KPSLASH,
          KEY_SYSRQ, KEY_RIGHTALT, KEY_HOME,      KEY_UP,       KEY_PAGEUP,    KEY_LEFT,
          KEY_RIGHT, KEY_END,      KEY_DOWN,      KEY_PAGEDOWN, KEY_INSERT,    KEY_DELETE,
          KEY_PAUSE, KEY_LEFTMETA, KEY_RIGHTMETA, KEY_COMPOSE}) {
        keys.push_back(code);
    }
    kinds.push_back({"Keyboard",
                     withScanCodes(device("AT Translated Set 2 keyboard", BUS_I8042, 0x0001, 0x0001,
                                          0xAB41, "isa0060/serio0/input0", keys, {})),
                     {},
                     {},
                     {},
                     false,
                     {}});
    auto cover = keys;
    for (std::uint16_t code : kFiveButtons) cover.push_back(code);
    cover.push_back(BTN_0);
    kinds.push_back(
        {"KeyboardAndMouse",
         device("MICROSOFT SAM", BUS_USB, 0x045E, 0x07A9, 0x0111, "usb-0000:00:14.0-8/input1",
                cover, {REL_X, REL_Y, REL_HWHEEL, REL_DIAL, REL_WHEEL}),
         {},
         {},
         {},
         false,
         {}});
    return kinds;
}

// The kernel's text for a bitmap of codes: words of the machine's long, highest first, without
// the leading empty ones.
std::string bitmap(const std::vector<std::uint16_t>& codes) {
    std::vector<unsigned long> words(1, 0);
    constexpr unsigned kBits = sizeof(unsigned long) * 8;
    for (std::uint16_t code : codes) {
        if (code / kBits >= words.size()) words.resize(code / kBits + 1, 0);
        words[code / kBits] |= 1ul << (code % kBits);
    }
    while (words.size() > 1 && words.back() == 0) words.pop_back();
    std::string text;
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        char word[32];
        std::snprintf(word, sizeof word, "%lx", *it);
        text += (text.empty() ? "" : " ") + std::string(word);
    }
    return text;
}

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// The sysfs attributes of an input device as the kernel shows them.
std::map<std::string, std::string> inputAttributes(const DeviceCapabilities& d,
                                                   const std::vector<std::uint16_t>& switches) {
    std::vector<std::uint16_t> types = {EV_SYN};
    if (!d.keys.empty()) types.push_back(EV_KEY);
    if (!d.relativeAxes.empty()) types.push_back(EV_REL);
    if (!d.absoluteAxes.empty()) types.push_back(EV_ABS);
    if (!d.miscellaneous.empty()) types.push_back(EV_MSC);
    if (!switches.empty()) types.push_back(EV_SW);
    std::vector<std::uint16_t> absolute;
    for (const auto& a : d.absoluteAxes) absolute.push_back(a.code);
    return {{"name", d.name},
            {"phys", d.phys},
            {"uniq", ""},
            {"id/bustype", hex4(d.bus)},
            {"id/vendor", hex4(d.vendor)},
            {"id/product", hex4(d.product)},
            {"id/version", hex4(d.version)},
            {"properties", bitmap(d.properties)},
            {"capabilities/ev", bitmap(types)},
            {"capabilities/key", bitmap(d.keys)},
            {"capabilities/rel", bitmap(d.relativeAxes)},
            {"capabilities/abs", bitmap(absolute)},
            {"capabilities/msc", bitmap(d.miscellaneous)},
            {"capabilities/sw", bitmap(switches)},
            {"capabilities/led", "0"},
            {"capabilities/snd", "0"},
            {"capabilities/ff", "0"}};
}

// Where the kernel puts an input device of this bus, and the ID_BUS udev's rules give it.
std::string inputDevicePath(const DeviceCapabilities& d, int number) {
    const std::string ids = "0003:" + hex4(d.vendor) + ":" + hex4(d.product);
    switch (d.bus) {
        case BUS_USB:
            return "pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(number) + "/1-" +
                   std::to_string(number) + ":1.0/" + ids + ".00" + std::to_string(number) +
                   "/input/input" + std::to_string(number);
        case BUS_BLUETOOTH:
            return "pci0000:00/0000:00:14.0/usb1/1-10/1-10:1.0/bluetooth/hci0/hci0:3585/0005:" +
                   hex4(d.vendor) + ":" + hex4(d.product) + ".0010/input/input" +
                   std::to_string(number);
        default:
            return "platform/i8042/serio" + std::to_string(number) + "/input/input" +
                   std::to_string(number);
    }
}

std::string busName(std::uint16_t bus) {
    switch (bus) {
        case BUS_USB:
            return "usb";
        case BUS_BLUETOOTH:
            return "bluetooth";
        case BUS_I8042:
            return "i8042";
        default:
            return "";
    }
}

UdevProperties classified(const UdevProperties& properties) {
    UdevProperties kept;
    for (const auto& [key, value] : properties) {
        if (key.rfind("ID_INPUT", 0) == 0 || key.rfind("MOUSE_", 0) == 0) kept[key] = value;
    }
    return kept;
}

const std::string kStockMouseRules = "/usr/lib/udev/rules.d/70-mouse.rules";
const std::string kOwnRules = std::string(CLIKORA_RESOURCES) + "/udev/70-clikora.rules";

// What udev's rules give a device: input_id, the bus, and the mouse database lookup of udev's
// own rule for USB and Bluetooth mice, or, for a copy of a USB mouse, of this program's rule.
UdevProperties udevProperties(const std::string& syspath,
                              const std::map<std::string, std::string>& attributes,
                              const std::string& bus) {
    UdevProperties properties = runUdevBuiltin("input_id", syspath);
    if (!bus.empty()) properties["ID_BUS"] = bus;
    if (properties["ID_INPUT_MOUSE"] != "1") return properties;
    std::string lookup;
    if (bus == "usb" || bus == "bluetooth") {
        lookup = hwdbLookupInRules(kStockMouseRules, "ENV{ID_BUS}==\"" + bus + "\"");
    } else if (bus.empty() && attributes.at("phys").rfind("clikora/", 0) == 0 &&
               attributes.at("id/bustype") == "0003") {
        lookup = hwdbLookupInRules(kOwnRules, "ATTRS{phys}==\"clikora/*\"");
    }
    if (lookup.empty()) return properties;
    for (const auto& [key, value] : runUdevBuiltin(
             "hwdb '" + expandUdevPattern(lookup, properties, attributes) + "'", syspath)) {
        properties[key] = value;
    }
    return properties;
}

struct Probe {
    std::unique_ptr<platform::EventTap> tap;
    std::unique_ptr<platform::EventTapSource> source;
    static TapDecision pass(platform::TapProxy, EventType, platform::Event&, void*) {
        return TapDecision::pass;
    }
};

class EvdevDeviceKindsTest : public ::testing::TestWithParam<DeviceKind> {
protected:
    EvdevDeviceKindsTest() {
        testbed.setChangeListener([this] { loop.post([] {}); });
    }
    ~EvdevDeviceKindsTest() override {
        probe.source.reset();
        probe.tap.reset();
        services.reset();
        testbed.setChangeListener(nullptr);
    }

    // The device's input device, classified as udev would, then its event node with what udev
    // said.
    std::unique_ptr<EmulatedEvdevMouse> plug(const DeviceKind& kind, int number,
                                             UdevProperties& said) {
        UmockdevTestbed::Device input;
        input.path = inputDevicePath(kind.device, number);
        input.subsystem = "input";
        input.attributes = inputAttributes(kind.device, kind.switches);
        const std::string syspath = testbed.add(input);
        said = udevProperties(syspath, input.attributes, busName(kind.device.bus));
        for (const auto& [key, value] : kind.moreProperties) said[key] = value;
        UmockdevTestbed::Device event;
        event.path = input.path + "/event" + std::to_string(number);
        event.subsystem = "input";
        event.node = "input/event" + std::to_string(number);
        event.majorMinor = "13:" + std::to_string(64 + number);
        event.properties = said;
        const std::string devnode = "/dev/input/event" + std::to_string(number);
        auto node = std::make_unique<EmulatedEvdevMouse>(testbed, devnode, kind.device,
                                                         kind.switches, kind.heldFromStart);
        testbed.add(event);
        node->nodeCreated();
        return node;
    }

    void start() {
        UmockdevTestbed::Device misc;
        misc.path = "virtual/misc/uinput";
        misc.subsystem = "misc";
        misc.node = "uinput";
        misc.majorMinor = "10:223";
        uinput = std::make_unique<EmulatedUinput>(testbed);
        testbed.add(misc);
        uinput->nodeCreated();
        services = std::make_unique<platform::linux::EvdevEventServices>(
            loop, clock, platform::linux::makeSystemEvdevKernel(), &console);
        probe.tap =
            services->createTap(platform::TapLocation::hid, platform::TapPlacement::headInsert,
                                platform::TapOptions::filter,
                                platform::eventMaskBit(EventType::leftMouseDown) |
                                    platform::eventMaskBit(EventType::leftMouseUp) |
                                    platform::eventMaskBit(EventType::scrollWheel),
                                &Probe::pass, nullptr);
        probe.source = probe.tap->createRunLoopSource();
        probe.source->addToRunLoop(loop);
    }

    bool waitFor(const std::function<bool()>& condition, double bound = 10) {
        return loop.runUntil(condition, bound);
    }

    std::optional<EmulatedUinput::Device> deviceNamed(const std::string& name) {
        for (const auto& device : uinput->devices()) {
            if (device.description.name == name && device.exists) return device;
        }
        return std::nullopt;
    }

    // Whether the device named `name` had the write `frame`.
    bool wrote(const std::string& name, const std::vector<RawEvent>& frame) {
        const auto device = deviceNamed(name);
        return device && std::find(device->writes.begin(), device->writes.end(), frame) !=
                             device->writes.end();
    }

    // Grabbed, a mouse is read from the reader's next turn on; what comes before is history:
    // right clicks until one leaves through its device.
    bool readyForFrames(EmulatedEvdevMouse& mouse, const std::string& name) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            mouse.send({{EV_KEY, BTN_RIGHT, 1}});
            mouse.send({{EV_KEY, BTN_RIGHT, 0}});
            if (waitFor([&] { return wrote(name, {{EV_KEY, BTN_RIGHT, 0}, kSyn}); }, 0.25)) {
                return true;
            }
        }
        return false;
    }

    UmockdevTestbed testbed;
    platform::SystemClock& clock = platform::SystemClock::shared();
    platform::ThreadRunLoop loop{clock};
    platform::RecordingConsole console;
    std::unique_ptr<EmulatedUinput> uinput;
    // Before the services: they go first, and no device node goes while they may still ask it.
    std::vector<std::unique_ptr<EmulatedEvdevMouse>> nodes;
    std::unique_ptr<platform::linux::EvdevEventServices> services;
    Probe probe;
};

TEST_P(EvdevDeviceKindsTest, GrabDecisionFramesAndWhatUdevSaysOfTheCopy) {
    const DeviceKind& kind = GetParam();
    UdevProperties original;
    nodes.push_back(plug(kind, 20, original));
    EmulatedEvdevMouse* node = nodes.back().get();
    ASSERT_EQ(original.count("ID_INPUT"), 1u) << "udevadm classified nothing";
    UdevProperties referenceSaid;
    DeviceKind reference = deviceKinds().front();
    reference.device.name = "PixArt USB Optical Mouse";
    nodes.push_back(plug(reference, 21, referenceSaid));
    EmulatedEvdevMouse* referenceMouse = nodes.back().get();
    start();
    // Every device present at the start was looked at before the first grab.
    ASSERT_TRUE(waitFor([&] { return referenceMouse->grabbed(); }));

    if (!kind.grabbed) {
        EXPECT_EQ(node->grabCount(), 0);
        EXPECT_FALSE(deviceNamed(kind.device.name));
        const auto named = [&] {
            const auto lines = console.lines();
            return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(kind.device.name) != line.npos;
            });
        };
        // A pointer at absolute positions says once why it is left alone; nothing else does.
        if (original["ID_INPUT_MOUSE"] == "1" && original["ID_INPUT_TABLET"] != "1" &&
            original["ID_INPUT_TOUCHPAD"] != "1" && kind.device.absolutePosition()) {
            EXPECT_TRUE(waitFor([&] { return named() > 0; }));
            EXPECT_EQ(named(), 1);
        } else {
            EXPECT_EQ(named(), 0);
        }
        if (original["ID_INPUT_KEYBOARD"] == "1") {
            // Not grabbed, but a keyboard all the same: its modifiers count.
            node->send({{EV_KEY, KEY_LEFTCTRL, 1}});
            EXPECT_EQ(services->combinedSessionFlags(), platform::eventFlag::control);
        }
        return;
    }

    ASSERT_TRUE(waitFor([&] { return node->grabbed(); }));
    const auto copy = deviceNamed(kind.device.name);
    ASSERT_TRUE(copy);
    DeviceCapabilities expected = kind.device;
    expected.phys = "clikora/" + kind.device.phys;
    EXPECT_EQ(copy->description, expected);
    // Nothing of it is a keyboard's or a held key's.
    EXPECT_EQ(
        std::count(copy->description.keys.begin(), copy->description.keys.end(), KEY_LEFTCTRL),
        std::count(kind.device.keys.begin(), kind.device.keys.end(), KEY_LEFTCTRL));

    // The copy as the kernel shows it under /sys/devices/virtual/input, classified by udev.
    UmockdevTestbed::Device input;
    input.path = "virtual/input/" + copy->sysname;
    input.subsystem = "input";
    input.attributes = inputAttributes(copy->description, {});
    const std::string copyPath = testbed.add(input);
    const std::string copyBus = copy->description.bus == BUS_BLUETOOTH ? "bluetooth" : "";
    const UdevProperties copySaid = udevProperties(copyPath, input.attributes, copyBus);
    EXPECT_EQ(classified(copySaid), classified(original));

    ASSERT_TRUE(readyForFrames(*node, kind.device.name));
    node->send(kind.frame);
    std::vector<RawEvent> expectedFrame;
    for (const RawEvent& event : kind.frame) {
        if (event.type == EV_KEY && kind.heldFromStart.count(event.code)) continue;
        expectedFrame.push_back(event);
    }
    expectedFrame.push_back(kSyn);
    EXPECT_TRUE(waitFor([&] { return wrote(kind.device.name, expectedFrame); }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EvdevDeviceKindsTest, ::testing::ValuesIn(deviceKinds()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace clikora::test
