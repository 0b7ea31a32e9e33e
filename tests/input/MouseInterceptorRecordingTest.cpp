#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MouseInterceptorTestSupport.h"

namespace clikora {
namespace {

using platform::Event;
using platform::EventField;
using platform::eventMaskBit;
using platform::EventType;
using platform::Point;
using platform::TapLocation;
using platform::TapOptions;
using platform::TapPlacement;

const char* const kDetectionFailure =
    "Failed to create detection tap. Make sure Accessibility permissions are granted.";

struct Press {
    EventType type;
    std::int64_t button;
    Point location;
    bool operator==(const Press&) const = default;
};

class MouseInterceptorRecordingTest : public ::testing::Test, public testing::InterceptorWorld {
protected:
    DetectionCallback recorder(std::vector<Press>& into) {
        return [&into](EventType type, std::int64_t button, Point location) {
            into.push_back({type, button, location});
        };
    }
    static Event at(Event event, Point location) {
        event.setLocation(location);
        return event;
    }
    static Event key(EventType type, std::int64_t keyCode) {
        Event event(type);
        event.setIntegerValue(EventField::keyCode, keyCode);
        return event;
    }
    static std::vector<std::string> detected(std::int64_t type, std::int64_t button) {
        return {"--- DETECTED EVENT ---", "Type: " + std::to_string(type),
                "Button: " + std::to_string(button), "----------------------"};
    }

    std::vector<Press> presses;
};

TEST_F(MouseInterceptorRecordingTest, ListensToEverythingButMovesAndDrags) {
    interceptor.startDetection(recorder(presses));
    const auto live = services.liveTaps();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->location, TapLocation::hid);
    EXPECT_EQ(live[0]->placement, TapPlacement::headInsert);
    EXPECT_EQ(live[0]->options, TapOptions::listenOnly);
    EXPECT_EQ(
        live[0]->mask,
        ~(eventMaskBit(EventType::mouseMoved) | eventMaskBit(EventType::leftMouseDragged) |
          eventMaskBit(EventType::rightMouseDragged) | eventMaskBit(EventType::otherMouseDragged)));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Detection tap started"});
}

// Each press reaches the callback later on the main queue, with its type, number and location;
// every event goes on to the application untouched.
TEST_F(MouseInterceptorRecordingTest, PressesReachTheCallbackOnTheMainQueue) {
    interceptor.startDetection(recorder(presses));
    const std::vector<Press> cases = {
        {EventType::leftMouseDown, 0, {1, 2}},   {EventType::rightMouseDown, 1, {3, 4}},
        {EventType::otherMouseDown, 2, {5, 6}},  {EventType::otherMouseDown, 3, {7, 8}},
        {EventType::otherMouseDown, 5, {9, 10}},
    };
    for (const Press& press : cases) {
        SCOPED_TRACE(platform::raw(press.type) * 100 + press.button);
        presses.clear();
        server.inject(at(mouse(press.type, press.button), press.location));
        EXPECT_TRUE(presses.empty());  // not from inside the tap
        clock.settle();
        EXPECT_EQ(presses, std::vector<Press>{press});
    }
    EXPECT_EQ(server.deliveredEvents().size(), cases.size());
}

// Releases and scrolls are printed but not recorded; what is typed is neither.
TEST_F(MouseInterceptorRecordingTest, OnlyMouseEventsArePrintedAndOnlyPressesRecorded) {
    interceptor.startDetection(recorder(presses));
    console.clear();

    inject(mouse(EventType::otherMouseDown, 3));
    inject(mouse(EventType::otherMouseUp, 3));
    inject(wheel(10));
    inject(key(EventType::keyDown, 0));
    inject(key(EventType::keyUp, 0));
    Event flags(EventType::flagsChanged);
    flags.setFlags(MouseInterceptor::shiftFlag);
    flags.setIntegerValue(EventField::keyCode, 56);
    inject(flags);

    std::vector<std::string> expected = detected(25, 3);
    for (const auto& lines : {detected(26, 3), detected(22, 0)}) {
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(console.lines(), expected);
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_EQ(server.deliveredEvents().size(), 6u);
}

TEST_F(MouseInterceptorRecordingTest, StartingAgainReplacesTheRunningRecording) {
    std::vector<Press> first;
    interceptor.startDetection(recorder(first));
    interceptor.startDetection(recorder(presses));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Detection tap started", "Detection tap stopped",
                                        "Detection tap started"}));
    EXPECT_EQ(services.liveTaps().size(), 1u);

    inject(mouse(EventType::leftMouseDown, 0));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(MouseInterceptorRecordingTest, StopEndsRecordingAndDropsQueuedPresses) {
    interceptor.stopDetection();
    EXPECT_TRUE(console.lines().empty());

    interceptor.startDetection(recorder(presses));
    server.inject(mouse(EventType::leftMouseDown, 0));  // queued, not yet delivered
    interceptor.stopDetection();
    clock.settle();
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(services.liveTaps().empty());
    EXPECT_EQ(console.lines().back(), "Detection tap stopped");

    inject(mouse(EventType::leftMouseDown, 0));
    EXPECT_TRUE(presses.empty());
    console.clear();
    interceptor.stopDetection();
    EXPECT_TRUE(console.lines().empty());
}

// The usual receiver stops the recording from inside the callback once it has its button.
TEST_F(MouseInterceptorRecordingTest, CallbackMayStopTheRecording) {
    std::vector<std::string> seen;
    const std::string label(64, 'x');  // kept by the callback on the heap
    interceptor.startDetection([this, &seen, label](EventType, std::int64_t, Point) {
        interceptor.stopDetection();
        seen.push_back(label);
    });
    inject(mouse(EventType::leftMouseDown, 0));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], label);
    EXPECT_TRUE(services.liveTaps().empty());
}

// Recording runs whether interception does or not, beside its taps.
TEST_F(MouseInterceptorRecordingTest, RecordingIsIndependentOfInterception) {
    interceptor.startDetection(recorder(presses));
    inject(mouse(EventType::rightMouseDown, 1));
    interceptor.start({.buttons = {TargetButton{3, 1, 200}}});
    inject(mouse(EventType::rightMouseDown, 1));
    interceptor.stop();
    inject(mouse(EventType::rightMouseDown, 1));
    EXPECT_EQ(presses.size(), 3u);
    EXPECT_EQ(services.liveTaps().size(), 1u);
}

TEST_F(MouseInterceptorRecordingTest, RefusedTapIsReportedAndLeavesNothingToStop) {
    services.refused = {TapLocation::hid};
    interceptor.startDetection(recorder(presses));

    EXPECT_EQ(console.lines(), std::vector<std::string>{kDetectionFailure});
    const auto exceptions = analytics.exceptions();
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].type, "EventTapError");
    EXPECT_EQ(exceptions[0].value, kDetectionFailure);
    EXPECT_EQ(exceptions[0].properties, (AnalyticsProperties{{"context", "detection_tap"}}));
    EXPECT_EQ(exceptions[0].level, PostHogExceptionLevel::error);
    EXPECT_TRUE(exceptions[0].handled);

    interceptor.stopDetection();
    EXPECT_EQ(console.lines().size(), 1u);

    services.refused.clear();
    interceptor.startDetection(recorder(presses));
    inject(mouse(EventType::leftMouseDown, 0));
    EXPECT_EQ(presses.size(), 1u);
}

// Without a run-loop source nothing arrives and nothing is printed; the next stop cleans up.
TEST_F(MouseInterceptorRecordingTest, MissingRunLoopSourceLeavesATapToCleanUp) {
    server.setFailsRunLoopSourceCreation(true);
    interceptor.startDetection(recorder(presses));
    EXPECT_TRUE(console.lines().empty());
    inject(mouse(EventType::leftMouseDown, 0));
    EXPECT_TRUE(presses.empty());

    interceptor.stopDetection();
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Detection tap stopped"});
    EXPECT_TRUE(services.liveTaps().empty());
}

}  // namespace
}  // namespace clikora
