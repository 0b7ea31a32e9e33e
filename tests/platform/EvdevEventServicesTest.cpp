#include "platform/linux/EvdevEventServices.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/ScriptedEvdevKernel.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::linux {
namespace {

using testing::ScriptedEvdevKernel;

constexpr RawEvent kSynReport{EV_SYN, SYN_REPORT, 0};
const std::string kMouse = "/dev/input/event5";
const std::string kSecondMouse = "/dev/input/event9";
const std::string kKeyboard = "/dev/input/event2";

constexpr EventMask kButtons =
    eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp) |
    eventMaskBit(EventType::otherMouseDown) | eventMaskBit(EventType::otherMouseUp);

DeviceCapabilities mouseCapabilities() {
    DeviceCapabilities capabilities;
    capabilities.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};
    capabilities.relativeAxes = {
        REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES};
    capabilities.miscellaneous = {MSC_SCAN};
    capabilities.name = "Acme Mouse";
    capabilities.phys = "usb-0000:00:14.0-2/input0";
    capabilities.bus = BUS_USB;
    capabilities.vendor = 0x046D;
    capabilities.product = 0xC077;
    capabilities.version = 0x0111;
    return capabilities;
}

InputNodeInfo mouseInfo(const std::string& node, std::string name = "Acme Mouse") {
    InputNodeInfo info;
    info.node = node;
    info.name = std::move(name);
    info.mouse = true;
    return info;
}

struct Probe {
    std::vector<EventType> seen;
    TapDecision decision = TapDecision::pass;
    std::unique_ptr<EventTap> tap;
    std::unique_ptr<EventTapSource> source;

    static TapDecision callback(TapProxy, EventType type, Event&, void* userInfo) {
        auto* probe = static_cast<Probe*>(userInfo);
        probe->seen.push_back(type);
        return probe->decision;
    }
};

class EvdevEventServicesTest : public ::testing::Test {
protected:
    EvdevEventServicesTest() {
        auto owned = std::make_unique<ScriptedEvdevKernel>();
        kernel = owned.get();
        kernel->plug(mouseInfo(kMouse), mouseCapabilities(), false);
        InputNodeInfo keyboard;
        keyboard.node = kKeyboard;
        keyboard.name = "Acme Keyboard";
        keyboard.keyboard = true;
        kernel->plug(keyboard, {}, false);
        services =
            std::make_unique<EvdevEventServices>(mainLoop, clock, std::move(owned), &console);
        shared = kernel->shared();
        settle();
    }

    Probe& install(TapOptions options = TapOptions::filter, EventMask mask = kButtons) {
        auto probe = std::make_unique<Probe>();
        probe->tap = services->createTap(TapLocation::hid, TapPlacement::headInsert, options, mask,
                                         &Probe::callback, probe.get());
        probe->source = probe->tap->createRunLoopSource();
        probe->source->addToRunLoop(mainLoop);
        probes.push_back(std::move(probe));
        settle();
        return *probes.back();
    }

    // Until the reader thread has read everything and the main run loop has routed it.
    void settle() {
        ASSERT_TRUE(kernel->settle([&] { return mainLoop.runPending(); }));
    }

    void click(const std::string& node, std::uint16_t code) {
        kernel->send(node, {{EV_KEY, code, 1}, kSynReport, {EV_KEY, code, 0}, kSynReport});
        settle();
    }

    bool grabbed(const std::string& node) {
        std::lock_guard guard(shared->mutex);
        return shared->nodes.at(node).grabbed;
    }

    std::vector<RawEvent> output() {
        std::lock_guard guard(shared->mutex);
        return shared->output;
    }

    sim::VirtualClock clock;
    ThreadRunLoop mainLoop{clock};
    RecordingConsole console;
    ScriptedEvdevKernel* kernel = nullptr;
    std::shared_ptr<ScriptedEvdevKernel::Shared> shared;
    std::unique_ptr<EvdevEventServices> services;
    std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(EvdevEventServicesTest, GrabsWhileAnEnabledFilterTapWantsButtons) {
    EXPECT_FALSE(grabbed(kMouse));
    EXPECT_FALSE(kernel->uinputExists());

    Probe& probe = install();
    EXPECT_TRUE(grabbed(kMouse));
    EXPECT_TRUE(kernel->uinputExists());
    click(kMouse, BTN_LEFT);
    EXPECT_EQ(probe.seen,
              (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp}));
    EXPECT_EQ(output(), (std::vector<RawEvent>{
                            {EV_KEY, BTN_LEFT, 1}, kSynReport, {EV_KEY, BTN_LEFT, 0}, kSynReport}));

    probe.tap->disable();
    settle();
    EXPECT_FALSE(grabbed(kMouse));
    EXPECT_FALSE(kernel->uinputExists());

    probe.tap->enable();
    settle();
    EXPECT_TRUE(grabbed(kMouse));

    probe.source->removeFromRunLoop(mainLoop);
    settle();
    EXPECT_FALSE(grabbed(kMouse));
    probe.source->addToRunLoop(mainLoop);
    settle();
    EXPECT_TRUE(grabbed(kMouse));

    probe.tap->invalidate();
    settle();
    EXPECT_FALSE(grabbed(kMouse));
    EXPECT_FALSE(kernel->uinputExists());
}

TEST_F(EvdevEventServicesTest, NoMouseIsGrabbedWhileThereIsNoVirtualDeviceToPassItsEventsOn) {
    {
        std::lock_guard guard(shared->mutex);
        shared->uinputFails = true;
    }
    Probe& probe = install();
    EXPECT_FALSE(grabbed(kMouse));
    click(kMouse, BTN_LEFT);
    EXPECT_TRUE(probe.seen.empty());

    {
        std::lock_guard guard(shared->mutex);
        shared->uinputFails = false;
    }
    click(kMouse, BTN_LEFT);
    EXPECT_TRUE(grabbed(kMouse));
    EXPECT_TRUE(kernel->uinputExists());

    // A mouse whose device cannot be made stays the desktop's; the other one stays grabbed.
    {
        std::lock_guard guard(shared->mutex);
        shared->uinputFails = true;
    }
    kernel->plug(mouseInfo(kSecondMouse, "Other Mouse"), mouseCapabilities(), true);
    settle();
    EXPECT_FALSE(grabbed(kSecondMouse));
    EXPECT_TRUE(grabbed(kMouse));
    EXPECT_EQ(kernel->existingDevices().size(), 1u);
}

TEST_F(EvdevEventServicesTest, ATapForOtherEventsOnlyDoesNotGrab) {
    install(TapOptions::filter, eventMaskBit(EventType::flagsChanged));
    EXPECT_FALSE(grabbed(kMouse));
}

TEST_F(EvdevEventServicesTest, ListenOnlyTapsReadWithoutGrabbingAndNothingGoesOut) {
    Probe& listener = install(TapOptions::listenOnly, ~EventMask{0});
    EXPECT_FALSE(grabbed(kMouse));
    click(kMouse, BTN_SIDE);
    EXPECT_EQ(listener.seen,
              (std::vector<EventType>{EventType::otherMouseDown, EventType::otherMouseUp}));
    EXPECT_TRUE(output().empty());
}

TEST_F(EvdevEventServicesTest, EndingTheGrabReleasesWhatTheVirtualDeviceHolds) {
    Probe& probe = install();
    kernel->send(kMouse, {{EV_KEY, BTN_SIDE, 1}, kSynReport});
    settle();
    EXPECT_EQ(output(), (std::vector<RawEvent>{{EV_KEY, BTN_SIDE, 1}, kSynReport}));
    probe.tap->disable();
    settle();
    EXPECT_EQ(output(), (std::vector<RawEvent>{
                            {EV_KEY, BTN_SIDE, 1}, kSynReport, {EV_KEY, BTN_SIDE, 0}, kSynReport}));
    EXPECT_FALSE(grabbed(kMouse));
}

TEST_F(EvdevEventServicesTest, DestructionReleasesEveryGrabAndHeldButton) {
    install();
    kernel->send(kMouse, {{EV_KEY, BTN_LEFT, 1}, kSynReport});
    settle();
    services.reset();
    std::lock_guard guard(shared->mutex);
    EXPECT_FALSE(shared->nodes.at(kMouse).grabbed);
    EXPECT_EQ(shared->nodes.at(kMouse).openCount, 0);
    EXPECT_FALSE(shared->anyDeviceLocked());
    EXPECT_EQ(shared->output,
              (std::vector<RawEvent>{
                  {EV_KEY, BTN_LEFT, 1}, kSynReport, {EV_KEY, BTN_LEFT, 0}, kSynReport}));
}

// Each grabbed mouse has a device of its own, made at the grab and gone with it, that is the
// mouse to udev and the desktop: its name, ids, input properties and every code. Its events
// leave through it and through no other.
TEST_F(EvdevEventServicesTest, EachGrabbedMouseHasItsOwnDeviceWithItsIdentity) {
    DeviceCapabilities trackball = mouseCapabilities();
    trackball.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, KEY_VOLUMEUP};
    trackball.relativeAxes = {REL_X, REL_Y, REL_WHEEL};
    trackball.absoluteAxes = {{ABS_MISC, 0, 0, 255, 0, 0, 0}};
    trackball.properties = {INPUT_PROP_POINTER};
    trackball.name = "Logitech USB Trackball";
    trackball.phys = "usb-0000:00:14.0-3/input0";
    trackball.product = 0xC408;
    Probe& probe = install();
    ASSERT_EQ(kernel->existingDevices().size(), 1u);
    kernel->plug(mouseInfo(kSecondMouse, "Logitech USB Trackball"), trackball, true);
    settle();
    EXPECT_TRUE(grabbed(kSecondMouse));
    const auto devices = kernel->existingDevices();
    ASSERT_EQ(devices.size(), 2u);
    DeviceCapabilities expected = trackball;
    expected.phys = "clikora/usb-0000:00:14.0-3/input0";
    EXPECT_EQ(devices[1].description, expected);
    EXPECT_EQ(devices[0].description.name, "Acme Mouse");

    click(kSecondMouse, BTN_EXTRA);
    EXPECT_EQ(probe.seen,
              (std::vector<EventType>{EventType::otherMouseDown, EventType::otherMouseUp}));
    EXPECT_EQ(kernel->existingDevices()[1].output,
              (std::vector<RawEvent>{
                  {EV_KEY, BTN_EXTRA, 1}, kSynReport, {EV_KEY, BTN_EXTRA, 0}, kSynReport}));
    EXPECT_TRUE(kernel->existingDevices()[0].output.empty());

    // Unplugged, its device goes; the other mouse's stays.
    kernel->unplug(kSecondMouse);
    settle();
    ASSERT_EQ(kernel->existingDevices().size(), 1u);
    EXPECT_EQ(kernel->existingDevices()[0].description.name, "Acme Mouse");
}

// A kernel frame leaves as one frame in one write, its events in the order they came, unchanged,
// scan codes and axes the program has no events for among them; a swallowed event leaves out
// only its own raw events.
TEST_F(EvdevEventServicesTest, FramesLeaveWholeInTheirOrderInOneWrite) {
    struct Case {
        const char* name;
        TapDecision decision;
        std::vector<RawEvent> frame;
        std::vector<RawEvent> out;
    };
    const std::vector<Case> cases = {
        {"a press with a motion and a scan code",
         TapDecision::pass,
         {{EV_MSC, MSC_SCAN, 90001},
          {EV_KEY, BTN_LEFT, 1},
          {EV_REL, REL_X, 3},
          {EV_REL, REL_Y, -2}},
         {{EV_MSC, MSC_SCAN, 90001},
          {EV_KEY, BTN_LEFT, 1},
          {EV_REL, REL_X, 3},
          {EV_REL, REL_Y, -2},
          kSynReport}},
        {"a release, a dial and a high-resolution wheel",
         TapDecision::pass,
         {{EV_KEY, BTN_LEFT, 0},
          {EV_REL, REL_DIAL, 1},
          {EV_REL, REL_WHEEL, 1},
          {EV_REL, REL_WHEEL_HI_RES, 120}},
         {{EV_KEY, BTN_LEFT, 0},
          {EV_REL, REL_DIAL, 1},
          {EV_REL, REL_WHEEL, 1},
          {EV_REL, REL_WHEEL_HI_RES, 120},
          kSynReport}},
        {"a swallowed press leaves the motion around it",
         TapDecision::swallow,
         {{EV_REL, REL_X, 1}, {EV_KEY, BTN_LEFT, 1}, {EV_REL, REL_Y, 1}},
         {{EV_REL, REL_X, 1}, {EV_REL, REL_Y, 1}, kSynReport}},
        {"a swallowed release leaves its scan code alone, which is no frame",
         TapDecision::swallow,
         {{EV_MSC, MSC_SCAN, 90001}, {EV_KEY, BTN_LEFT, 0}},
         {}},
    };
    Probe& probe = install(TapOptions::filter, kButtons);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.decision = c.decision;
        const int writesBefore = kernel->existingDevices().at(0).writes;
        kernel->clearOutput();
        std::vector<RawEvent> frame = c.frame;
        frame.push_back(kSynReport);
        kernel->send(kMouse, frame);
        settle();
        EXPECT_EQ(output(), c.out);
        EXPECT_EQ(kernel->existingDevices().at(0).writes - writesBefore, c.out.empty() ? 0 : 1);
    }
}

TEST_F(EvdevEventServicesTest, AMouseUnpluggedWhileAButtonIsHeldGetsItsRelease) {
    Probe& probe = install();
    kernel->send(kMouse, {{EV_KEY, BTN_LEFT, 1}, kSynReport});
    settle();
    kernel->unplug(kMouse);
    settle();
    EXPECT_EQ(probe.seen,
              (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp}));
    EXPECT_EQ(output(), (std::vector<RawEvent>{
                            {EV_KEY, BTN_LEFT, 1}, kSynReport, {EV_KEY, BTN_LEFT, 0}, kSynReport}));
    EXPECT_EQ(kernel->openCount(kMouse), 0);
}

// What udev calls a mouse but is something else too, the desktop's to treat its own way, or the
// program's own, is never opened as a mouse; a pointer at absolute positions is opened, left
// alone, and named on the console once.
TEST_F(EvdevEventServicesTest, DevicesThatAreNotPlainMiceAreLeftAlone) {
    install();
    struct Case {
        const char* name;
        void (*mark)(InputNodeInfo&);
    };
    const std::vector<Case> cases = {
        {"own", [](InputNodeInfo& i) { i.own = true; }},
        {"touchpad", [](InputNodeInfo& i) { i.touchpad = true; }},
        {"tablet", [](InputNodeInfo& i) { i.tablet = true; }},
        {"touchscreen", [](InputNodeInfo& i) { i.touchscreen = true; }},
        {"joystick", [](InputNodeInfo& i) { i.joystick = true; }},
        {"switch", [](InputNodeInfo& i) { i.switches = true; }},
        {"keyboard", [](InputNodeInfo& i) { i.keyboard = true; }},
        {"pointing stick", [](InputNodeInfo& i) { i.pointingStick = true; }},
        {"ignored", [](InputNodeInfo& i) { i.ignored = true; }},
    };
    int number = 20;
    for (const Case& c : cases) {
        auto info = mouseInfo("/dev/input/event" + std::to_string(number++), c.name);
        c.mark(info);
        kernel->plug(info, mouseCapabilities(), true);
        settle();
        EXPECT_FALSE(grabbed(info.node)) << c.name;
        EXPECT_EQ(kernel->openCount(info.node), 0) << c.name;
    }
    // A pointing stick udev did not tag is known by its input property.
    DeviceCapabilities stick = mouseCapabilities();
    stick.properties = {INPUT_PROP_POINTER, INPUT_PROP_POINTING_STICK};
    kernel->plug(mouseInfo("/dev/input/event40", "TPPS/2 IBM TrackPoint"), stick, true);
    settle();
    EXPECT_FALSE(grabbed("/dev/input/event40"));
    EXPECT_EQ(kernel->openCount("/dev/input/event40"), 0);
    EXPECT_TRUE(console.lines().empty());

    // A virtual machine's pointer: udev calls it a mouse, but it reports where it is.
    DeviceCapabilities absolute = mouseCapabilities();
    absolute.absoluteAxes = {{ABS_X, 0, 0, 32767, 0, 0, 0}, {ABS_Y, 0, 0, 32767, 0, 0, 0}};
    kernel->plug(mouseInfo("/dev/input/event41", "QEMU QEMU USB Tablet"), absolute, true);
    settle();
    EXPECT_FALSE(grabbed("/dev/input/event41"));
    EXPECT_EQ(kernel->openCount("/dev/input/event41"), 0);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0],
              "Left alone: \"QEMU QEMU USB Tablet\" (/dev/input/event41) points at absolute "
              "positions, as a virtual machine's pointer does, so click debounce and the other "
              "mouse features do not act on it.");
    EXPECT_EQ(kernel->existingDevices().size(), 1u);
}

// A key reported held from the moment the mouse appeared (a mode switch) was never pressed for
// the desktop: it does not hold the grab back, and it never goes down on the mouse's device.
TEST_F(EvdevEventServicesTest, AKeyHeldSinceTheMouseAppearedNeitherHoldsTheGrabBackNorPasses) {
    DeviceCapabilities rat = mouseCapabilities();
    rat.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, 0x118, 0x119, 0x11a};
    kernel->plug(mouseInfo(kSecondMouse, "Saitek Cyborg R.A.T.5 Mouse"), rat, true, {0x118});
    settle();
    install();
    EXPECT_TRUE(grabbed(kSecondMouse));
    // The mode changes: the old mode's key comes up (it never went down on the device), the
    // new one goes down as any press does.
    kernel->send(kSecondMouse, {{EV_KEY, 0x118, 0}, {EV_KEY, 0x119, 1}, kSynReport});
    settle();
    EXPECT_EQ(output(), (std::vector<RawEvent>{{EV_KEY, 0x119, 1}, kSynReport}));
}

TEST_F(EvdevEventServicesTest, AMouseWithAButtonHeldIsGrabbedOnceItIsReleased) {
    // Pressed before any tap wants it: the system saw the press.
    kernel->send(kMouse, {{EV_KEY, BTN_LEFT, 1}, kSynReport});
    install(TapOptions::listenOnly, ~EventMask{0});
    Probe& probe = install();
    EXPECT_FALSE(grabbed(kMouse));
    kernel->send(kMouse, {{EV_KEY, BTN_LEFT, 0}, kSynReport});
    settle();
    EXPECT_TRUE(grabbed(kMouse));
    EXPECT_TRUE(probe.seen.empty());
    EXPECT_TRUE(output().empty());
}

// A release read while nobody listens, as the mouse waits for its grab, still counts: the next
// press after the grab is a press.
TEST_F(EvdevEventServicesTest, AReleaseReadWhileWaitingForTheGrabIsKeptForTheNextPress) {
    Probe& listener = install(TapOptions::listenOnly, ~EventMask{0});
    kernel->send(kMouse, {{EV_KEY, BTN_LEFT, 1}, kSynReport});
    settle();
    Probe& probe = install();
    EXPECT_FALSE(grabbed(kMouse));
    listener.tap->invalidate();
    settle();
    kernel->send(kMouse, {{EV_KEY, BTN_LEFT, 0}, kSynReport});
    settle();
    ASSERT_TRUE(grabbed(kMouse));
    click(kMouse, BTN_LEFT);
    EXPECT_EQ(probe.seen,
              (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp}));
    EXPECT_EQ(output(), (std::vector<RawEvent>{
                            {EV_KEY, BTN_LEFT, 1}, kSynReport, {EV_KEY, BTN_LEFT, 0}, kSynReport}));
}

TEST_F(EvdevEventServicesTest, APressJustBeforeTheGrabIsReleasedToTheDesktopNotSwallowed) {
    // The press comes after the backend last read the node, an instant before it grabs.
    kernel->sendBeforeNextGrab(kMouse, {{EV_KEY, BTN_LEFT, 1}, kSynReport});
    Probe& probe = install();
    EXPECT_FALSE(grabbed(kMouse));
    kernel->send(kMouse, {{EV_KEY, BTN_LEFT, 0}, kSynReport});
    settle();
    EXPECT_TRUE(grabbed(kMouse));
    EXPECT_EQ(kernel->desktopSaw(kMouse),
              (std::vector<RawEvent>{
                  {EV_KEY, BTN_LEFT, 1}, kSynReport, {EV_KEY, BTN_LEFT, 0}, kSynReport}));
    EXPECT_TRUE(probe.seen.empty());
    EXPECT_TRUE(output().empty());
    // Grabbed now, a click goes only the program's way.
    click(kMouse, BTN_LEFT);
    EXPECT_EQ(probe.seen,
              (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp}));
    EXPECT_EQ(kernel->desktopSaw(kMouse).size(), 4u);
}

// Mice with keys of their own (volume, macros) pass them straight through while grabbed.
DeviceCapabilities mouseWithAKey() {
    DeviceCapabilities capabilities = mouseCapabilities();
    capabilities.keys.push_back(KEY_VOLUMEUP);
    return capabilities;
}

TEST_F(EvdevEventServicesTest, AMouseWithAKeyHeldIsGrabbedOnceItIsReleased) {
    kernel->plug(mouseInfo(kSecondMouse, "Keyed Mouse"), mouseWithAKey(), true);
    settle();
    kernel->send(kSecondMouse, {{EV_KEY, KEY_VOLUMEUP, 1}, kSynReport});
    install();
    EXPECT_FALSE(grabbed(kSecondMouse));
    kernel->send(kSecondMouse, {{EV_KEY, KEY_VOLUMEUP, 0}, kSynReport});
    settle();
    EXPECT_TRUE(grabbed(kSecondMouse));
    EXPECT_TRUE(output().empty());
}

TEST_F(EvdevEventServicesTest, AMouseUnpluggedWhileAKeyIsHeldGetsItsRelease) {
    install();
    kernel->plug(mouseInfo(kSecondMouse, "Keyed Mouse"), mouseWithAKey(), true);
    settle();
    ASSERT_TRUE(grabbed(kSecondMouse));
    kernel->send(kSecondMouse, {{EV_KEY, KEY_VOLUMEUP, 1}, kSynReport});
    settle();
    kernel->unplug(kSecondMouse);
    settle();
    EXPECT_EQ(output(),
              (std::vector<RawEvent>{
                  {EV_KEY, KEY_VOLUMEUP, 1}, kSynReport, {EV_KEY, KEY_VOLUMEUP, 0}, kSynReport}));
}

TEST_F(EvdevEventServicesTest, ScrollEventsCarryTheKeyboardsModifiers) {
    std::vector<std::uint64_t> flags;
    struct Catcher {
        std::vector<std::uint64_t>* flags;
        static TapDecision callback(TapProxy, EventType, Event& event, void* userInfo) {
            static_cast<Catcher*>(userInfo)->flags->push_back(event.flags());
            return TapDecision::pass;
        }
    } catcher{&flags};
    auto tap = services->createTap(TapLocation::annotatedSession, TapPlacement::tailAppend,
                                   TapOptions::filter, eventMaskBit(EventType::scrollWheel),
                                   &Catcher::callback, &catcher);
    auto source = tap->createRunLoopSource();
    source->addToRunLoop(mainLoop);
    settle();

    kernel->setKeysDown(kKeyboard, {KEY_LEFTMETA, KEY_RIGHTALT});
    EXPECT_EQ(services->combinedSessionFlags(), eventFlag::command | eventFlag::option);
    kernel->send(kMouse, {{EV_REL, REL_WHEEL_HI_RES, 120}, {EV_REL, REL_WHEEL, 1}, kSynReport});
    settle();
    kernel->setKeysDown(kKeyboard, {});
    kernel->send(kMouse, {{EV_REL, REL_WHEEL_HI_RES, -120}, {EV_REL, REL_WHEEL, -1}, kSynReport});
    settle();
    EXPECT_EQ(flags, (std::vector<std::uint64_t>{eventFlag::command | eventFlag::option, 0}));
    EXPECT_EQ(output(), (std::vector<RawEvent>{{EV_REL, REL_WHEEL_HI_RES, 120},
                                               {EV_REL, REL_WHEEL, 1},
                                               kSynReport,
                                               {EV_REL, REL_WHEEL_HI_RES, -120},
                                               {EV_REL, REL_WHEEL, -1},
                                               kSynReport}));
    EXPECT_FALSE(services->frontmostApplicationBundleIdentifier());
}

// A key the desktop's quirks disable is never seen by the desktop: held, it does not hold a grab
// back, and it never goes down on the mouse's device.
TEST_F(EvdevEventServicesTest, AKeyTheDesktopsQuirksDisableNeitherHoldsTheGrabBackNorPasses) {
    DeviceCapabilities rat = mouseCapabilities();
    rat.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, 0x118, 0x119, 0x11a};
    rat.name = "Saitek Cyborg R.A.T.5 Mouse";
    {
        std::lock_guard guard(shared->mutex);
        shared->disabledKeys[rat.name] = {0x118, 0x119, 0x11a};
    }
    kernel->plug(mouseInfo(kSecondMouse, rat.name), rat, true);
    settle();
    Probe& probe = install();
    ASSERT_TRUE(grabbed(kSecondMouse));
    kernel->send(kSecondMouse, {{EV_KEY, 0x119, 1}, kSynReport});
    settle();
    EXPECT_TRUE(output().empty());
    probe.tap->disable();
    settle();
    ASSERT_FALSE(grabbed(kSecondMouse));
    probe.tap->enable();
    settle();
    EXPECT_TRUE(grabbed(kSecondMouse));
    click(kSecondMouse, BTN_LEFT);
    EXPECT_EQ(output(), (std::vector<RawEvent>{
                            {EV_KEY, BTN_LEFT, 1}, kSynReport, {EV_KEY, BTN_LEFT, 0}, kSynReport}));
}

// A keyboard that udev calls a mouse too (a tablet's type cover) is not grabbed, but it is a
// keyboard: its modifiers count. The program's own keyboard does not.
TEST_F(EvdevEventServicesTest, EveryKeyboardButTheProgramsOwnGivesModifiers) {
    InputNodeInfo cover = mouseInfo("/dev/input/event30", "Microsoft Surface Type Cover Keyboard");
    cover.keyboard = true;
    kernel->plug(cover, mouseCapabilities(), true);
    InputNodeInfo own;
    own.node = "/dev/input/event31";
    own.name = std::string(EvdevEventServices::keyboardDeviceName);
    own.keyboard = true;
    own.own = true;
    kernel->plug(own, {}, true);
    install();
    EXPECT_FALSE(grabbed(cover.node));
    kernel->setKeysDown(own.node, {KEY_LEFTCTRL});
    EXPECT_EQ(services->combinedSessionFlags(), 0u);
    kernel->setKeysDown(cover.node, {KEY_LEFTSHIFT});
    EXPECT_EQ(services->combinedSessionFlags(), eventFlag::shift);
}

}  // namespace
}  // namespace clikora::platform::linux
