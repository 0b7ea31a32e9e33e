#include "platform/linux/EvdevTranslation.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cmath>
#include <limits>
#include <vector>

namespace clikora::platform::linux {
namespace {

std::vector<RawEvent> written(FrameWriter& writer, const Event& event) {
    FrameWriter::Output out;
    const std::size_t count = writer.write(event, out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::vector<Event> frameEvents(FrameReader& reader, const std::vector<RawEvent>& frame) {
    for (const RawEvent& event : frame) {
        if (reader.add(event)) return {reader.events().begin(), reader.events().end()};
    }
    return {};
}

constexpr RawEvent kSyn{EV_SYN, SYN_REPORT, 0};

struct ButtonCase {
    std::uint16_t code;
    std::int64_t number;
    EventType down;
    EventType up;
};

TEST(EvdevTranslation, ButtonsMapBothWaysWithTheirTypes) {
    const std::vector<ButtonCase> cases = {
        {BTN_LEFT, 0, EventType::leftMouseDown, EventType::leftMouseUp},
        {BTN_RIGHT, 1, EventType::rightMouseDown, EventType::rightMouseUp},
        {BTN_MIDDLE, 2, EventType::otherMouseDown, EventType::otherMouseUp},
        {BTN_SIDE, 3, EventType::otherMouseDown, EventType::otherMouseUp},
        {BTN_EXTRA, 4, EventType::otherMouseDown, EventType::otherMouseUp},
        {BTN_FORWARD, 5, EventType::otherMouseDown, EventType::otherMouseUp},
        {BTN_BACK, 6, EventType::otherMouseDown, EventType::otherMouseUp},
        {BTN_TASK, 7, EventType::otherMouseDown, EventType::otherMouseUp},
        {BTN_0, 16, EventType::otherMouseDown, EventType::otherMouseUp},
        {BTN_9, 25, EventType::otherMouseDown, EventType::otherMouseUp},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.number);
        FrameReader reader(false, false);
        const auto down = frameEvents(reader, {{EV_KEY, c.code, 1}, kSyn});
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].type(), c.down);
        EXPECT_EQ(down[0].integerValue(EventField::buttonNumber), c.number);
        const auto up = frameEvents(reader, {{EV_KEY, c.code, 0}, kSyn});
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].type(), c.up);

        FrameWriter writer(false, false);
        EXPECT_EQ(written(writer, down[0]), (std::vector<RawEvent>{{EV_KEY, c.code, 1}, kSyn}));
        EXPECT_EQ(written(writer, up[0]), (std::vector<RawEvent>{{EV_KEY, c.code, 0}, kSyn}));
    }
    EXPECT_FALSE(codeForButtonNumber(26));
    EXPECT_FALSE(codeForButtonNumber(-1));
}

TEST(EvdevTranslation, MotionIsMovedOrDraggedByTheHeldButton) {
    struct Case {
        std::vector<RawEvent> press;
        EventType motion;
    };
    const std::vector<Case> cases = {
        {{}, EventType::mouseMoved},
        {{{EV_KEY, BTN_LEFT, 1}, kSyn}, EventType::leftMouseDragged},
        {{{EV_KEY, BTN_RIGHT, 1}, kSyn}, EventType::rightMouseDragged},
        {{{EV_KEY, BTN_SIDE, 1}, kSyn}, EventType::otherMouseDragged},
    };
    for (const Case& c : cases) {
        FrameReader reader(false, false);
        frameEvents(reader, c.press);
        const auto events = frameEvents(reader, {{EV_REL, REL_X, 5}, {EV_REL, REL_Y, -3}, kSyn});
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type(), c.motion);
        FrameWriter writer(false, false);
        EXPECT_EQ(written(writer, events[0]),
                  (std::vector<RawEvent>{{EV_REL, REL_X, 5}, {EV_REL, REL_Y, -3}, kSyn}));
    }
}

// A frame's deltas come from the device and may add up past 32 bits: they stop at the end of
// the range instead of wrapping to the other sign.
TEST(EvdevTranslation, AFramesSumsSaturate) {
    constexpr std::int32_t big = 1 << 30;
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    FrameReader reader(true, true);
    auto events = frameEvents(reader, {{EV_REL, REL_X, big},
                                       {EV_REL, REL_X, big},
                                       {EV_REL, REL_Y, -big},
                                       {EV_REL, REL_Y, -big},
                                       {EV_REL, REL_Y, -big},
                                       kSyn});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].integerValue(EventField::mouseDeltaX), max);
    EXPECT_EQ(events[0].integerValue(EventField::mouseDeltaY), min);
    events = frameEvents(reader, {{EV_REL, REL_WHEEL_HI_RES, big},
                                  {EV_REL, REL_WHEEL_HI_RES, big},
                                  {EV_REL, REL_HWHEEL_HI_RES, -big},
                                  {EV_REL, REL_HWHEEL_HI_RES, -big},
                                  {EV_REL, REL_HWHEEL_HI_RES, -big},
                                  kSyn});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GT(events[0].doubleValue(EventField::scrollFixedPtDeltaAxis1), 0);
    EXPECT_GT(events[0].doubleValue(EventField::scrollFixedPtDeltaAxis2), 0);
}

TEST(EvdevTranslation, WheelsBecomeLineFixedAndPointDeltas) {
    struct Case {
        bool highResolution;
        std::vector<RawEvent> frame;
        std::int64_t line1, line2;
        double fixed1, fixed2, point1, point2;
    };
    const std::vector<Case> cases = {
        // A notch up: a line, ten points.
        {false, {{EV_REL, REL_WHEEL, 1}, kSyn}, 1, 0, 1.0, 0, 10.0, 0},
        // The horizontal wheel to the right counts negative on axis 2.
        {false, {{EV_REL, REL_HWHEEL, 1}, kSyn}, 0, -1, 0, -1.0, 0, -10.0},
        // A high-resolution mouse sends both codes; the fine ones count, once.
        {true, {{EV_REL, REL_WHEEL_HI_RES, 30}, kSyn}, 1, 0, 0.25, 0, 2.5, 0},
        {true,
         {{EV_REL, REL_WHEEL_HI_RES, -120}, {EV_REL, REL_WHEEL, -1}, kSyn},
         -1,
         0,
         -1.0,
         0,
         -10.0,
         0},
    };
    for (const Case& c : cases) {
        FrameReader reader(c.highResolution, c.highResolution);
        const auto events = frameEvents(reader, c.frame);
        ASSERT_EQ(events.size(), 1u);
        const Event& e = events[0];
        EXPECT_EQ(e.type(), EventType::scrollWheel);
        EXPECT_EQ(e.integerValue(EventField::scrollDeltaAxis1), c.line1);
        EXPECT_EQ(e.integerValue(EventField::scrollDeltaAxis2), c.line2);
        EXPECT_DOUBLE_EQ(e.doubleValue(EventField::scrollFixedPtDeltaAxis1), c.fixed1);
        EXPECT_DOUBLE_EQ(e.doubleValue(EventField::scrollFixedPtDeltaAxis2), c.fixed2);
        EXPECT_DOUBLE_EQ(e.doubleValue(EventField::scrollPointDeltaAxis1), c.point1);
        EXPECT_DOUBLE_EQ(e.doubleValue(EventField::scrollPointDeltaAxis2), c.point2);
    }
}

TEST(EvdevTranslation, ALineScrollGoesBackOutAsItCame) {
    FrameReader reader(true, true);
    const auto events =
        frameEvents(reader, {{EV_REL, REL_WHEEL_HI_RES, 120}, {EV_REL, REL_WHEEL, 1}, kSyn});
    ASSERT_EQ(events.size(), 1u);
    FrameWriter highResolution(true, true);
    EXPECT_EQ(
        written(highResolution, events[0]),
        (std::vector<RawEvent>{{EV_REL, REL_WHEEL_HI_RES, 120}, {EV_REL, REL_WHEEL, 1}, kSyn}));
    FrameWriter lowResolution(false, false);
    EXPECT_EQ(written(lowResolution, events[0]),
              (std::vector<RawEvent>{{EV_REL, REL_WHEEL, 1}, kSyn}));
}

TEST(EvdevTranslation, UnknownCodesPassThroughUnchanged) {
    FrameReader reader(false, false);
    const std::vector<RawEvent> frame = {{EV_MSC, MSC_SCAN, 90001},
                                         {EV_KEY, BTN_LEFT, 1},
                                         {EV_REL, REL_DIAL, 2},
                                         {EV_KEY, KEY_A, 1}};
    for (const RawEvent& event : frame) EXPECT_FALSE(reader.add(event));
    ASSERT_TRUE(reader.add(kSyn));
    EXPECT_EQ(std::vector<RawEvent>(reader.passThrough().begin(), reader.passThrough().end()),
              (std::vector<RawEvent>{
                  {EV_MSC, MSC_SCAN, 90001}, {EV_REL, REL_DIAL, 2}, {EV_KEY, KEY_A, 1}}));
    EXPECT_EQ(reader.events().size(), 1u);
}

// A frame with more button changes than are kept in order still ends, on the way out, where the
// mouse is: otherwise a button could stay held, or never be pressed, on the virtual device.
TEST(EvdevTranslation, AFrameOfManyButtonChangesEndsWhereTheMouseIs) {
    for (const bool endsDown : {true, false}) {
        FrameReader reader(false, false);
        FrameWriter writer(false, false);
        std::vector<RawEvent> frame;
        const std::size_t changes = FrameReader::kMaxButtonChanges + 5 + (endsDown ? 0 : 1);
        for (std::size_t i = 0; i < changes; ++i) {
            frame.push_back({EV_KEY, BTN_RIGHT, std::int32_t(i % 2 == 0)});
        }
        frame.push_back({EV_KEY, BTN_SIDE, 1});
        frame.push_back(kSyn);
        FrameWriter::Output out;
        for (const Event& event : frameEvents(reader, frame)) writer.write(event, out);
        EXPECT_EQ(reader.heldButtons(), buttonBit(3) | (endsDown ? buttonBit(1) : 0)) << endsDown;
        EXPECT_EQ(writer.pressedButtons(), reader.heldButtons()) << endsDown;
    }
}

// libevdev's resync after a dropped buffer reports the keys that differ from the last event it
// handed out, not from the last whole frame: buttons of the torn frame stay, its motion goes.
TEST(EvdevTranslation, ADroppedBufferDropsThePartFramesMotionAndKeepsItsButtonsForTheResync) {
    struct Case {
        const char* name;
        std::vector<RawEvent> partFrame;
        std::vector<RawEvent> afterwards;
        std::vector<EventType> events;
        std::uint64_t held;
        std::vector<RawEvent> passThrough;
    };
    const std::vector<Case> cases = {
        {"the left button came up meanwhile, the right one is still down",
         {{EV_REL, REL_X, 4}, {EV_KEY, BTN_RIGHT, 1}},
         {{EV_KEY, BTN_LEFT, 0}, kSyn},
         {EventType::rightMouseDown, EventType::leftMouseUp},
         buttonBit(1),
         {}},
        {"the release was read before the drop, so the resync has nothing to say",
         {{EV_KEY, BTN_LEFT, 0}, {EV_KEY, KEY_A, 0}, {EV_MSC, MSC_SCAN, 7}, {EV_REL, REL_X, 4}},
         {{EV_REL, REL_Y, 2}, kSyn},
         {EventType::leftMouseDragged, EventType::leftMouseUp},
         0,
         {{EV_KEY, KEY_A, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader(false, false);
        frameEvents(reader, {{EV_KEY, BTN_LEFT, 1}, kSyn});
        for (const RawEvent& event : c.partFrame) reader.add(event);
        reader.add({EV_SYN, SYN_DROPPED, 0});
        const auto events = frameEvents(reader, c.afterwards);
        std::vector<EventType> types;
        for (const Event& event : events) types.push_back(event.type());
        EXPECT_EQ(types, c.events);
        for (const Event& event : events) {
            if (event.type() == EventType::leftMouseDragged) {
                EXPECT_EQ(event.integerValue(EventField::mouseDeltaX), 0);
                EXPECT_EQ(event.integerValue(EventField::mouseDeltaY), 2);
            }
        }
        EXPECT_EQ(reader.heldButtons(), c.held);
        EXPECT_EQ(std::vector<RawEvent>(reader.passThrough().begin(), reader.passThrough().end()),
                  c.passThrough);
    }
}

TEST(EvdevTranslation, PixelScrollsCarryTheRemainderOverAGlide) {
    // A glide as the smooth-scroll engine posts it: shrinking fractions of points.
    std::vector<double> points;
    double remaining = 57.3;
    while (remaining > 0.01) {
        points.push_back(remaining * 0.18);
        remaining -= points.back();
    }
    for (bool highResolution : {true, false}) {
        FrameWriter writer(highResolution, highResolution);
        double total = 0;
        std::int64_t units = 0;
        std::int64_t notches = 0;
        for (double point : points) {
            Event event(EventType::scrollWheel);
            event.setDoubleValue(EventField::scrollPointDeltaAxis1, point);
            event.setIntegerValue(EventField::scrollIsContinuous, 1);
            total += point;
            for (const RawEvent& raw : written(writer, event)) {
                if (raw.code == REL_WHEEL_HI_RES && raw.type == EV_REL) units += raw.value;
                if (raw.code == REL_WHEEL && raw.type == EV_REL) notches += raw.value;
            }
        }
        const double expectedUnits = total * kWheelUnitsPerPoint;
        if (highResolution) {
            EXPECT_LT(std::abs(double(units) - expectedUnits), 1.0);
            EXPECT_EQ(notches, std::int64_t(units / 120));
        } else {
            EXPECT_EQ(units, 0);
            EXPECT_EQ(notches, std::int64_t(expectedUnits / 120));
        }
    }
}

TEST(EvdevTranslation, ModifierKeysOfEitherSideMapToFlags) {
    struct Case {
        std::vector<std::uint16_t> keys;
        std::uint64_t flags;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{KEY_LEFTMETA}, eventFlag::command},
        {{KEY_RIGHTMETA}, eventFlag::command},
        {{KEY_LEFTALT}, eventFlag::option},
        {{KEY_RIGHTALT}, eventFlag::option},
        {{KEY_LEFTCTRL}, eventFlag::control},
        {{KEY_RIGHTCTRL}, eventFlag::control},
        {{KEY_LEFTSHIFT}, eventFlag::shift},
        {{KEY_RIGHTSHIFT}, eventFlag::shift},
        {{KEY_A, KEY_CAPSLOCK}, 0},
        {{KEY_LEFTMETA, KEY_RIGHTSHIFT}, eventFlag::command | eventFlag::shift},
    };
    for (const Case& c : cases) {
        KeyStateBits bits{};
        for (std::uint16_t key : c.keys) bits[key / 8] |= std::uint8_t(1u << (key % 8));
        EXPECT_EQ(modifierFlags(bits), c.flags);
    }
}

Event zoom(std::int64_t phase, double value) {
    Event event(EventType::gesture);
    event.setIntegerValue(EventField::gestureHidType, 8);
    event.setIntegerValue(EventField::gesturePhase, phase);
    event.setDoubleValue(EventField::gestureZoomValue, value);
    return event;
}

// The wheel part of Ctrl + wheel: Ctrl is the caller's, on a keyboard.
TEST(EvdevTranslation, ZoomGesturesBecomeAccumulatedWheelSteps) {
    FrameWriter writer(true, true);
    EXPECT_TRUE(written(writer, zoom(1, 0)).empty());
    std::int64_t notches = 0;
    int frames = 0;
    // 0.025 a frame: a step every fourth frame.
    for (int i = 0; i < 12; ++i) {
        const auto out = written(writer, zoom(2, 0.025));
        if (out.empty()) continue;
        ++frames;
        const std::vector<RawEvent> expected = {
            {EV_REL, REL_WHEEL_HI_RES, 120}, {EV_REL, REL_WHEEL, 1}, kSyn};
        EXPECT_EQ(out, expected);
        notches += 1;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(notches, 3);
    // Out the other way; what was left of a step is lost at the end of the gesture.
    EXPECT_TRUE(written(writer, zoom(2, 0.05)).empty());
    EXPECT_TRUE(written(writer, zoom(4, 0)).empty());
    EXPECT_TRUE(written(writer, zoom(1, 0)).empty());
    EXPECT_TRUE(written(writer, zoom(2, -0.05)).empty());
    const auto out = written(writer, zoom(2, -0.05));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[1], (RawEvent{EV_REL, REL_WHEEL, -1}));
}

}  // namespace
}  // namespace clikora::platform::linux
