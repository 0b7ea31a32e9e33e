// Button recording on the evdev backend: presses read from the mouse below the display server
// carry no screen position, so the press that stops recording is told apart by the window's
// own press on the stop label, or by the pointer position where the display server gives one.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FeaturesPageRules.h"
#include "fakes/ScriptedEvdevKernel.h"
#include "input/MouseInterceptor.h"
#include "input/SmoothScrollEngine.h"
#include "platform/linux/EvdevEventServices.h"
#include "state/AppStateTestSupport.h"

namespace clikora::testing {
namespace {

using platform::linux::RawEvent;

constexpr RawEvent kSyn{EV_SYN, SYN_REPORT, 0};
const std::string kMouse = "/dev/input/event5";
constexpr platform::Rect kStopLabel{100, 50, 80, 20};
constexpr double kWait = features::ButtonRecording::kWindowPressWait;

class ButtonRecordingEvdevTest : public ::testing::Test, protected AppStateWorld {
protected:
    ButtonRecordingEvdevTest() {
        auto owned = std::make_unique<ScriptedEvdevKernel>();
        kernel = owned.get();
        kernel->plugMouse(kMouse, "Acme Mouse",
                          {{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE}, {REL_X, REL_Y}});
        services =
            std::make_unique<platform::linux::EvdevEventServices>(loop, clock, std::move(owned));
        engine = std::make_unique<SmoothScrollEngine>(*services, clock);
        mouseInterceptor =
            std::make_unique<MouseInterceptor>(*services, loop, *engine, analytics, clock, console);
        state = std::make_unique<AppState>(AppStateDependencies{defaults, loop, *mouseInterceptor,
                                                                analytics, accessibility, loginItem,
                                                                console, nullptr});
        state->targetedButtons.set({});
        recording = std::make_unique<features::ButtonRecording>(
            *state, *mouseInterceptor, loop, [] { return std::optional(kStopLabel); },
            [this] { return pointer; });
    }

    ~ButtonRecordingEvdevTest() override {
        recording.reset();
        state.reset();
        mouseInterceptor.reset();
        engine.reset();
    }

    void settle() {
        ASSERT_TRUE(kernel->settle([&] {
            clock.settle();
            return loop.runPending();
        }));
    }

    void button(std::uint16_t code, int value) {
        kernel->send(kMouse, {{EV_KEY, code, value}, kSyn});
        settle();
    }

    std::vector<TargetButton> recorded() const { return state->targetedButtons.get(); }

    ScriptedEvdevKernel* kernel = nullptr;
    std::unique_ptr<platform::linux::EvdevEventServices> services;
    std::unique_ptr<SmoothScrollEngine> engine;
    std::unique_ptr<MouseInterceptor> mouseInterceptor;
    std::unique_ptr<AppState> state;
    std::unique_ptr<features::ButtonRecording> recording;
    std::optional<platform::Point> pointer;  // none: the display server does not say
};

const TargetButton kLeft{1, 0, 200};
const TargetButton kRight{3, 1, 200};

// The click on "Stop Recording": the device reports the press, the window receives it a moment
// later, and the release stops recording. The press was never recorded, so a fast double click
// of the left button goes on working.
TEST_F(ButtonRecordingEvdevTest, TheStopClickIsNotRecordedWhicheverReportComesFirst) {
    for (const bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "window first" : "device first");
        state->targetedButtons.set({});
        recording->toggle();
        settle();
        ASSERT_TRUE(state->isDetecting.get());

        button(BTN_RIGHT, 1);  // elsewhere: recorded once nothing claims it
        button(BTN_RIGHT, 0);
        EXPECT_TRUE(recorded().empty());
        clock.advance(kWait);
        EXPECT_EQ(recorded(), std::vector<TargetButton>{kRight});

        if (windowFirst) recording->windowPressedStopLabel(0);
        button(BTN_LEFT, 1);
        clock.advance(kWait / 2);
        if (!windowFirst) recording->windowPressedStopLabel(0);
        button(BTN_LEFT, 0);
        recording->toggle();  // the button's click, on the release
        clock.advance(kWait);
        EXPECT_FALSE(state->isDetecting.get());
        EXPECT_EQ(recorded(), std::vector<TargetButton>{kRight});
    }
}

TEST_F(ButtonRecordingEvdevTest, APressTheWindowDidNotReceiveOnTheLabelIsRecorded) {
    recording->toggle();
    settle();
    // The window's press on the label long before is no longer this press's.
    recording->windowPressedStopLabel(0);
    clock.advance(2 * kWait);
    button(BTN_LEFT, 1);
    button(BTN_LEFT, 0);
    clock.advance(kWait);
    EXPECT_EQ(recorded(), std::vector<TargetButton>{kLeft});
    // Another button's press on the label does not hide this one.
    button(BTN_SIDE, 1);
    recording->windowPressedStopLabel(1);
    button(BTN_SIDE, 0);
    clock.advance(kWait);
    EXPECT_EQ(recorded(), (std::vector<TargetButton>{kLeft, {25, 3, 200}}));
    // A press still waiting when the user stops recording counts; one waiting when a profile
    // change ends it is dropped, as a press still queued then would be.
    button(BTN_RIGHT, 1);
    recording->toggle();
    EXPECT_EQ(recorded().back(), kRight);
    recording->toggle();
    button(BTN_MIDDLE, 1);
    state->addMouseProfile();
    settle();
    clock.advance(kWait);
    EXPECT_FALSE(state->isDetecting.get());
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(state->mouseProfiles.get().at(0).settings.targetedButtons.size(), 3u);
}

// Where the display server tells where the pointer is, the press is decided at once by it.
TEST_F(ButtonRecordingEvdevTest, ThePointerPositionDecidesAtOnceWhereTheDisplayServerGivesIt) {
    recording->toggle();
    settle();
    pointer = platform::Point{140, 60};
    button(BTN_LEFT, 1);
    button(BTN_LEFT, 0);
    EXPECT_TRUE(recorded().empty());
    pointer = platform::Point{400, 300};
    button(BTN_RIGHT, 1);
    button(BTN_RIGHT, 0);
    EXPECT_EQ(recorded(), std::vector<TargetButton>{kRight});
    clock.advance(kWait);
    EXPECT_EQ(recorded(), std::vector<TargetButton>{kRight});
}

}  // namespace
}  // namespace clikora::testing
