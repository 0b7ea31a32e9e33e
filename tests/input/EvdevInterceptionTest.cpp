// The input service on the evdev backend, from frames read off a mouse to what goes out through
// the virtual device.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fakes/RecordingAnalytics.h"
#include "fakes/ScriptedEvdevKernel.h"
#include "input/MouseInterceptor.h"
#include "input/SmoothScrollEngine.h"
#include "platform/Console.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/EvdevEventServices.h"
#include "platform/sim/VirtualClock.h"

namespace clikora {
namespace {

using platform::EventType;
using platform::linux::RawEvent;
using testing::ScriptedEvdevKernel;

constexpr RawEvent kSyn{EV_SYN, SYN_REPORT, 0};
const std::string kMouse = "/dev/input/event5";
const std::string kKeyboard = "/dev/input/event2";

platform::linux::DeviceCapabilities mouse(std::string name) {
    platform::linux::DeviceCapabilities capabilities;
    capabilities.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};
    capabilities.relativeAxes = {REL_X, REL_Y, REL_WHEEL, REL_WHEEL_HI_RES};
    capabilities.name = std::move(name);
    return capabilities;
}

class EvdevInterceptionTest : public ::testing::Test {
protected:
    EvdevInterceptionTest() {
        auto owned = std::make_unique<ScriptedEvdevKernel>();
        kernel = owned.get();
        kernel->plugMouse(kMouse, "Acme Mouse", mouse("Acme Mouse"));
        platform::linux::InputNodeInfo keyboard;
        keyboard.node = kKeyboard;
        keyboard.keyboard = true;
        kernel->plug(keyboard, {}, false);
        services = std::make_unique<platform::linux::EvdevEventServices>(mainLoop, clock,
                                                                         std::move(owned));
        engine = std::make_unique<SmoothScrollEngine>(*services, clock);
        interceptor = std::make_unique<MouseInterceptor>(*services, mainLoop, *engine, analytics,
                                                         clock, console);
    }

    ~EvdevInterceptionTest() override {
        interceptor.reset();
        engine.reset();
    }

    void settle() {
        ASSERT_TRUE(kernel->settle([&] {
            clock.settle();
            return mainLoop.runPending();
        }));
    }

    void send(std::vector<RawEvent> frame) {
        kernel->send(kMouse, std::move(frame));
        settle();
    }

    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop mainLoop{clock};
    ScriptedEvdevKernel* kernel = nullptr;
    std::unique_ptr<platform::linux::EvdevEventServices> services;
    std::unique_ptr<SmoothScrollEngine> engine;
    testing::RecordingAnalytics analytics;
    platform::RecordingConsole console;
    std::unique_ptr<MouseInterceptor> interceptor;
};

TEST_F(EvdevInterceptionTest, ABouncedDoubleClickComesOutAsOneClick) {
    interceptor->start({.buttons = {TargetButton{platform::raw(EventType::leftMouseDown), 0, 80}}});
    settle();
    ASSERT_TRUE(kernel->isGrabbed(kMouse));

    send({{EV_MSC, MSC_SCAN, 90001}, {EV_KEY, BTN_LEFT, 1}, kSyn});
    clock.advance(0.015625);
    send({{EV_KEY, BTN_LEFT, 0}, kSyn});
    clock.advance(0.03125);
    send({{EV_KEY, BTN_LEFT, 1}, kSyn});
    clock.advance(0.015625);
    send({{EV_KEY, BTN_LEFT, 0}, kSyn});

    std::vector<RawEvent> buttons;
    for (const RawEvent& event : kernel->output()) {
        if (event.type == EV_KEY) buttons.push_back(event);
    }
    EXPECT_EQ(buttons, (std::vector<RawEvent>{{EV_KEY, BTN_LEFT, 1}, {EV_KEY, BTN_LEFT, 0}}));
    // The scan code is not the program's to judge: it goes out as it came.
    const auto out = kernel->output();
    EXPECT_NE(std::find(out.begin(), out.end(), RawEvent{EV_MSC, MSC_SCAN, 90001}), out.end());

    interceptor->stop();
    settle();
    EXPECT_FALSE(kernel->isGrabbed(kMouse));
}

TEST_F(EvdevInterceptionTest, CommandAndTheWheelZoomInCtrlWheelSteps) {
    interceptor->start({.buttons = {}, .cmdScrollZoomEnabled = true});
    settle();
    ASSERT_TRUE(kernel->isGrabbed(kMouse));
    kernel->setKeysDown(kKeyboard, {KEY_LEFTMETA});

    for (int notch = 0; notch < 3; ++notch) {
        send({{EV_REL, REL_WHEEL_HI_RES, 120}, {EV_REL, REL_WHEEL, 1}, kSyn});
        for (int frame = 0; frame < 10; ++frame) {
            clock.advance(1.0 / 120.0);
            settle();
        }
    }
    clock.advance(0.5);
    settle();

    std::int64_t notches = 0;
    int ctrlPresses = 0;
    for (const RawEvent& event : kernel->output()) {
        if (event.type == EV_REL && event.code == REL_WHEEL) notches += event.value;
        if (event.type == EV_KEY && event.code == KEY_LEFTCTRL && event.value == 1) ++ctrlPresses;
    }
    // Three notches at the default sensitivity ask for about half a magnification: a few
    // steps of a tenth, each a Ctrl + wheel notch up, and the wheel itself never goes out.
    EXPECT_GE(notches, 3);
    EXPECT_LE(notches, 6);
    EXPECT_EQ(ctrlPresses, notches);
    // Ctrl, which the mouse does not have, leaves through a keyboard of its own; the wheel through
    // the mouse's device, which is no keyboard.
    const auto devices = kernel->existingDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].description.name, "Acme Mouse");
    EXPECT_EQ(std::count(devices[0].description.keys.begin(), devices[0].description.keys.end(),
                         KEY_LEFTCTRL),
              0);
    EXPECT_EQ(devices[1].description.name, "Clikora virtual keyboard");
    for (const RawEvent& event : devices[0].output) EXPECT_NE(event.type, EV_KEY);
    for (const RawEvent& event : devices[1].output) EXPECT_NE(event.type, EV_REL);
}

// A glide leaves through the device of the mouse whose wheel started it, in frames of its own.
TEST_F(EvdevInterceptionTest, SmoothScrollingGlidesThroughTheDeviceOfTheMouseThatScrolled) {
    const std::string second = "/dev/input/event9";
    platform::linux::InputNodeInfo info;
    info.node = second;
    info.name = "Other Mouse";
    info.mouse = true;
    kernel->plug(info, mouse("Other Mouse"), true);
    interceptor->start({.buttons = {}, .smoothScrollEnabled = true});
    settle();
    ASSERT_TRUE(kernel->isGrabbed(kMouse));
    ASSERT_TRUE(kernel->isGrabbed(second));

    kernel->send(second, {{EV_REL, REL_WHEEL_HI_RES, 120}, {EV_REL, REL_WHEEL, 1}, kSyn});
    for (int frame = 0; frame < 120; ++frame) {
        clock.advance(1.0 / 60.0);
        settle();
    }
    const auto devices = kernel->existingDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].description.name, "Acme Mouse");
    EXPECT_TRUE(devices[0].output.empty());
    std::int64_t units = 0;
    for (const RawEvent& event : devices[1].output) {
        if (event.type == EV_REL && event.code == REL_WHEEL_HI_RES) units += event.value;
    }
    EXPECT_GT(units, 0);
    EXPECT_GT(devices[1].writes, 1);
}

}  // namespace
}  // namespace clikora
