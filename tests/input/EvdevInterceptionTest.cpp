// The input service on the evdev backend, from frames read off a mouse to what goes out through
// the virtual device.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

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

class EvdevInterceptionTest : public ::testing::Test {
protected:
    EvdevInterceptionTest() {
        auto owned = std::make_unique<ScriptedEvdevKernel>();
        kernel = owned.get();
        kernel->plugMouse(kMouse, "Acme Mouse",
                          {{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA},
                           {REL_X, REL_Y, REL_WHEEL, REL_WHEEL_HI_RES}});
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
}

}  // namespace
}  // namespace clikora
