#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/EventType.h"
#include "platform/Geometry.h"

namespace clikora::platform {

// Numbered fields of an event, as the window server numbers them. Any 32-bit number is a valid
// field; these are the ones the program reads or writes.
enum class EventField : std::uint32_t {
    buttonNumber = 3,
    mouseDeltaX = 4,
    mouseDeltaY = 5,
    keyCode = 9,
    scrollDeltaAxis1 = 11,  // vertical, lines
    scrollDeltaAxis2 = 12,  // horizontal, lines
    targetProcessId = 40,
    sourceUserData = 42,
    scrollIsContinuous = 88,
    scrollFixedPtDeltaAxis1 = 93,
    scrollFixedPtDeltaAxis2 = 94,
    scrollPointDeltaAxis1 = 96,
    scrollPointDeltaAxis2 = 97,
    scrollPhase = 99,
    scrollCount = 100,
    gestureHidType = 110,
    gestureZoomValue = 113,
    scrollMomentumPhase = 123,
    gesturePhase = 132,
};

// Modifier bits of an event's flags.
namespace eventFlag {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
}  // namespace eventFlag

// One input event as a plain value. Fields live in a small inline table, so copying an event
// is a fixed-size copy that never allocates: the smooth-scroll engine copies one per frame.
// A field reads 0 until set; a field set as one kind and read as the other converts (a double
// read as an integer truncates toward zero and saturates; NaN reads 0).
class Event {
public:
    // More distinct fields than any event of the program carries. A write of a new field to a
    // full table is dropped.
    static constexpr std::size_t fieldCapacity = 24;

    Event() = default;
    explicit Event(EventType type) : type_(type) {}

    EventType type() const { return type_; }
    void setType(EventType type) { type_ = type; }
    // Modifier and device flag bits.
    std::uint64_t flags() const { return flags_; }
    void setFlags(std::uint64_t flags) { flags_ = flags; }
    Point location() const { return location_; }
    void setLocation(Point location) { location_ = location; }

    std::int64_t integerValue(EventField field) const;
    void setIntegerValue(EventField field, std::int64_t value);
    double doubleValue(EventField field) const;
    void setDoubleValue(EventField field, double value);

    // Number of distinct fields set so far.
    std::size_t fieldCount() const { return count_; }

private:
    struct Slot {
        EventField field = EventField{0};
        bool isDouble = false;
        union {
            std::int64_t integer;
            double real;
        };
        Slot() : integer(0) {}
    };

    const Slot* find(EventField field) const;
    Slot* slotFor(EventField field);

    EventType type_ = EventType::null;
    std::uint32_t count_ = 0;
    std::uint64_t flags_ = 0;
    Point location_;
    std::array<Slot, fieldCapacity> slots_{};
};

}  // namespace clikora::platform
