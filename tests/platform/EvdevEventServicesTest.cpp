#include "platform/linux/EvdevEventServices.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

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
    return {{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA},
            {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}};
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
        services = std::make_unique<EvdevEventServices>(mainLoop, clock, std::move(owned));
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

    // A mouse with a button the virtual device lacks makes it anew, and that fails.
    {
        std::lock_guard guard(shared->mutex);
        shared->uinputFails = true;
    }
    DeviceCapabilities capabilities = mouseCapabilities();
    capabilities.keys.push_back(BTN_FORWARD);
    kernel->plug(mouseInfo(kSecondMouse, "Other Mouse"), capabilities, true);
    settle();
    EXPECT_FALSE(kernel->uinputExists());
    EXPECT_FALSE(grabbed(kMouse));
    EXPECT_FALSE(grabbed(kSecondMouse));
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
    EXPECT_FALSE(shared->uinputExists);
    EXPECT_EQ(shared->output,
              (std::vector<RawEvent>{
                  {EV_KEY, BTN_LEFT, 1}, kSynReport, {EV_KEY, BTN_LEFT, 0}, kSynReport}));
}

TEST_F(EvdevEventServicesTest, AMousePluggedInDuringAGrabIsGrabbedAndRead) {
    Probe& probe = install();
    DeviceCapabilities capabilities = mouseCapabilities();
    capabilities.keys.push_back(BTN_FORWARD);
    kernel->plug(mouseInfo(kSecondMouse, "Other Mouse"), capabilities, true);
    settle();
    EXPECT_TRUE(grabbed(kSecondMouse));
    click(kSecondMouse, BTN_EXTRA);
    EXPECT_EQ(probe.seen,
              (std::vector<EventType>{EventType::otherMouseDown, EventType::otherMouseUp}));
    // The virtual device grows to the new mouse's buttons.
    const auto keys = kernel->uinputCapabilities().keys;
    EXPECT_NE(std::find(keys.begin(), keys.end(), BTN_FORWARD), keys.end());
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

TEST_F(EvdevEventServicesTest, OwnVirtualDeviceTouchpadsTabletsAndAbsolutePointersAreLeftAlone) {
    install();
    auto own = mouseInfo("/dev/input/event20", std::string(EvdevEventServices::virtualDeviceName));
    auto touchpad = mouseInfo("/dev/input/event21", "Pad");
    touchpad.touchpad = true;
    auto tablet = mouseInfo("/dev/input/event22", "Tablet");
    tablet.tablet = true;
    for (const auto& info : {own, touchpad, tablet}) {
        kernel->plug(info, mouseCapabilities(), true);
        settle();
        EXPECT_EQ(kernel->openCount(info.node), 0) << info.name;
    }
    // A virtual machine's pointer: udev calls it a mouse, but it reports where it is.
    DeviceCapabilities absolute = mouseCapabilities();
    absolute.absolutePosition = true;
    kernel->plug(mouseInfo("/dev/input/event23", "VM Pointer"), absolute, true);
    settle();
    EXPECT_FALSE(grabbed("/dev/input/event23"));
    EXPECT_EQ(kernel->openCount("/dev/input/event23"), 0);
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

}  // namespace
}  // namespace clikora::platform::linux
