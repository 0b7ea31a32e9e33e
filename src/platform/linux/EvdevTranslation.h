#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/Event.h"
#include "platform/linux/EvdevKernel.h"

namespace clikora::platform::linux {

// Wheels: a notch is 120 high-resolution units and one line; a line is ten points, so a point
// is 12 units.
inline constexpr double kWheelUnitsPerLine = 120.0;
inline constexpr double kPointsPerLine = 10.0;
inline constexpr double kWheelUnitsPerPoint = kWheelUnitsPerLine / kPointsPerLine;

// Zoom: one Ctrl + wheel notch per tenth of magnification (browsers zoom about 10% a notch).
inline constexpr double kZoomMagnificationPerStep = 0.1;

// Button numbers: BTN_LEFT 0, BTN_RIGHT 1, BTN_MIDDLE 2, BTN_SIDE 3, BTN_EXTRA 4, then the rest
// of the mouse range in code order (BTN_FORWARD 5 ... 15), then BTN_0 ... BTN_9 as 16 ... 25.
std::optional<std::int64_t> buttonNumberForCode(std::uint16_t code);
std::optional<std::uint16_t> codeForButtonNumber(std::int64_t number);

EventType buttonEventType(std::int64_t number, bool down);
// Moved with no button held, else dragged by the lowest-numbered held button.
EventType motionEventType(std::uint64_t heldButtons);
// Bit n: button number n is held (numbers below 64).
constexpr std::uint64_t buttonBit(std::int64_t number) {
    return number >= 0 && number < 64 ? std::uint64_t{1} << number : 0;
}

// The modifier flags of a key state: Super = command, Alt = option, Ctrl = control,
// Shift = shift, either side.
std::uint64_t modifierFlags(const KeyStateBits& keys);

// Wheel units (evdev sign: vertical up and horizontal right positive) into the line,
// fixed-point and point deltas of a scroll event (vertical up and horizontal left positive).
void setWheelDeltas(Event& event, std::int32_t verticalUnits, std::int32_t horizontalUnits);

// Turns one mouse's raw events into events, a frame (up to SYN_REPORT) at a time. Whatever no
// event stands for is kept as it came, to pass through unchanged. The frame's raw events are kept
// too, each with the event it makes up, so that events the taps let through unchanged can leave
// as they came, in their order and their frame.
class FrameReader {
public:
    // Button numbers a mouse's key codes map to.
    static constexpr std::size_t kButtonCount = 26;
    // Button changes kept in their order; past that a frame keeps only each button's end state.
    static constexpr std::size_t kMaxButtonChanges = 24;
    // A motion, the ordered changes, one end-state change per button, a scroll.
    static constexpr std::size_t kMaxEvents = 1 + kMaxButtonChanges + kButtonCount + 1;
    static constexpr std::size_t kMaxPassThrough = 32;
    // Raw events of a frame kept as they came; a longer frame leaves translated.
    static constexpr std::size_t kMaxFrame = 128;
    // Slots of raw events that no event stands for: passed on as they are, or meaning nothing
    // (a state that did not change, a torn frame's motion).
    static constexpr std::int16_t kPassThrough = -1;
    static constexpr std::int16_t kDropped = -2;

    // With `highResolution`, the low-resolution wheel codes are ignored: such a mouse sends
    // both, and the high-resolution ones carry everything.
    FrameReader(bool verticalHighResolution, bool horizontalHighResolution)
        : verticalHighResolution_(verticalHighResolution),
          horizontalHighResolution_(horizontalHighResolution) {}

    // True when `event` ended a frame; the frame's results stay readable until the next add().
    bool add(const RawEvent& event);

    std::span<const Event> events() const { return {events_.data(), eventCount_}; }
    std::span<const RawEvent> passThrough() const { return {passThrough_.data(), passCount_}; }
    // The frame's raw events, SYN_REPORT left out, and for each the index in events() of the
    // event it makes up, or kPassThrough or kDropped.
    std::span<const RawEvent> frame() const { return {raw_.data(), rawCount_}; }
    std::span<const std::int16_t> slots() const { return {slots_.data(), rawCount_}; }
    // False when the frame had more raw events than are kept.
    bool complete() const { return complete_; }
    bool hasScroll() const { return hasScroll_; }
    // Buttons held after the frame.
    std::uint64_t heldButtons() const { return held_; }
    // Scroll events of the frame get these flags.
    void setScrollFlags(std::uint64_t flags);

private:
    void finishFrame();
    void dropTornFrame();
    void resetFrame();
    std::int16_t push(const Event& event);
    void keep(const RawEvent& event, std::uint8_t role, std::uint8_t argument = 0);

    // What a kept raw event is, until the frame's events are known.
    enum Role : std::uint8_t { passRole, dropRole, motionRole, scrollRole, changeRole, lateRole };

    bool verticalHighResolution_;
    bool horizontalHighResolution_;
    bool frameDone_ = false;
    std::uint64_t held_ = 0;
    std::uint64_t heldAtFrameStart_ = 0;
    std::int32_t dx_ = 0, dy_ = 0, wheel_ = 0, hwheel_ = 0;
    bool moved_ = false;
    bool hasScroll_ = false;
    std::array<std::pair<std::int64_t, bool>, kMaxButtonChanges> buttons_{};
    std::size_t buttonCount_ = 0;
    std::array<Event, kMaxEvents> events_{};
    std::size_t eventCount_ = 0;
    std::array<RawEvent, kMaxPassThrough> passThrough_{};
    std::size_t passCount_ = 0;
    std::array<RawEvent, kMaxFrame> raw_{};
    std::array<std::pair<std::uint8_t, std::uint8_t>, kMaxFrame> roles_{};
    std::array<std::int16_t, kMaxFrame> slots_{};
    std::size_t rawCount_ = 0;
    bool complete_ = true;
};

// Turns events that passed the taps into raw events for the virtual device. Wheels keep the
// part of a unit (or, without high resolution, of a notch) not sent yet, so a glide in small
// steps loses and doubles no distance. Not thread-safe.
class FrameWriter {
public:
    static constexpr std::size_t kMaxOutput = 16;
    using Output = std::array<RawEvent, kMaxOutput>;

    FrameWriter(bool verticalHighResolution, bool horizontalHighResolution)
        : verticalHighResolution_(verticalHighResolution),
          horizontalHighResolution_(horizontalHighResolution) {}

    // The raw events for `event` ending in SYN_REPORT; none when nothing maps to it.
    std::size_t write(const Event& event, Output& out);
    // The wheel steps of a zoom gesture event, to go out while Ctrl is held (Ctrl is not the
    // mouse's: it goes out through a keyboard); none until a whole step has added up.
    std::size_t writeZoom(const Event& event, Output& out);
    // Releases of every button this writer has pressed and not released.
    std::size_t releaseAll(Output& out);
    std::uint64_t pressedButtons() const { return pressed_; }

private:
    std::size_t wheel(double units, bool highResolution, std::uint16_t lowCode,
                      std::uint16_t highCode, double& remainder, Output& out, std::size_t n);

    bool verticalHighResolution_;
    bool horizontalHighResolution_;
    std::uint64_t pressed_ = 0;
    double verticalRemainder_ = 0;
    double horizontalRemainder_ = 0;
    // Units sent at high resolution that do not yet make a whole notch for low-resolution
    // readers of the same device.
    std::int32_t verticalNotchUnits_ = 0;
    std::int32_t horizontalNotchUnits_ = 0;
    double zoomPending_ = 0;
};

}  // namespace clikora::platform::linux
