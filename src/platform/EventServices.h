#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Event.h"
#include "platform/FrameClock.h"

namespace clikora::platform {

class RunLoop;

// Where a tap sits in the event stream. Events pass the HID-level taps first, then the session
// taps, then the annotated-session taps, whose events carry their target process.
enum class TapLocation : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };
// Head-inserted taps of a location see events before its tail-appended ones.
enum class TapPlacement : std::uint32_t { headInsert = 0, tailAppend = 1 };
// A filter tap may alter or swallow events; a listen-only tap only sees them.
enum class TapOptions : std::uint32_t { filter = 0, listenOnly = 1 };

// Event type n selects bit n; types of 64 and above select nothing.
using EventMask = std::uint64_t;
constexpr EventMask eventMaskBit(EventType type) {
    return raw(type) < 64 ? EventMask{1} << raw(type) : EventMask{0};
}

// What a tap callback answers for an event.
enum class TapDecision {
    pass,     // the event goes on as it was handed to the callback
    replace,  // the event goes on as the callback left it
    swallow,  // the event goes no further
};

// The position of a tap in the stream, handed to its callback; an event posted through it
// enters the stream right after that tap.
struct TapProxy {
    std::uint64_t value = 0;
    bool operator==(const TapProxy&) const = default;
};

// Called on the thread of the run loop that the tap's source was added to. For the pseudo-event
// of a disabled tap, `type` is tapDisabledByTimeout or tapDisabledByUserInput and the answer is
// ignored.
using TapCallback = TapDecision (*)(TapProxy proxy, EventType type, Event& event, void* userInfo);

// Connects a tap to a run loop: callbacks arrive only while the source is added.
class EventTapSource {
public:
    virtual ~EventTapSource() = default;
    virtual void addToRunLoop(RunLoop& runLoop) = 0;
    virtual void removeFromRunLoop(RunLoop& runLoop) = 0;
};

// An installed tap. A new tap is enabled; its callbacks arrive while it is enabled, valid and
// its source is added to a run loop. Destroying it invalidates it.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnabled() const = 0;
    // Removes the tap from the stream for good.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    // Null when the source cannot be made.
    virtual std::unique_ptr<EventTapSource> createRunLoopSource() = 0;
};

// Units of a created scroll event.
enum class ScrollEventUnit : std::uint32_t { pixel = 0, line = 1 };

// The window server's event services: taps, event creation and posting, and the session's
// modifier and application state. Every call may be made from any thread.
class EventServices {
public:
    virtual ~EventServices() = default;

    // Null when the system refuses the tap (typically: no permission to watch input).
    virtual std::unique_ptr<EventTap> createTap(TapLocation location, TapPlacement placement,
                                                TapOptions options, EventMask mask,
                                                TapCallback callback, void* userInfo) = 0;

    // Event creation and copying may fail; the events have no source.
    virtual std::optional<Event> createEvent() = 0;
    virtual std::optional<Event> copyEvent(const Event& event) = 0;
    // A scroll-wheel event of `wheel1` (vertical) and `wheel2` (horizontal) in `unit`: lines
    // fill the line, fixed-point and point deltas (ten points a line); pixels fill the point
    // deltas and mark the event continuous.
    virtual std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit, std::int32_t wheel1,
                                                        std::int32_t wheel2) = 0;
    virtual std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) = 0;

    // Posts into the stream ahead of every tap of `location`.
    virtual void post(TapLocation location, const Event& event) = 0;
    // Posts into the stream right after the tap that handed out `proxy`.
    virtual void postThroughProxy(TapProxy proxy, const Event& event) = 0;
    // Delivers straight to the process `pid`, past every tap.
    virtual void postToPid(std::int32_t pid, const Event& event) = 0;

    // The modifier flags of the combined session (all keyboards together).
    virtual std::uint64_t combinedSessionFlags() const = 0;
    // Absent when there is no frontmost application or it has no bundle identifier.
    virtual std::optional<std::string> frontmostApplicationBundleIdentifier() const = 0;
    // Whether there is a frontmost application whose bundle identifier passes `test`, shown the
    // identifier in place. For the event path, which must not copy it; `test` must not call
    // back into these services. This implementation asks for a copy.
    virtual bool frontmostApplicationMatches(bool (*test)(std::string_view identifier)) const {
        const auto identifier = frontmostApplicationBundleIdentifier();
        return identifier && test(*identifier);
    }

    // A frame clock at the display's rate; null when no display is available.
    virtual std::shared_ptr<FrameClock> createFrameClock() = 0;
};

}  // namespace clikora::platform
