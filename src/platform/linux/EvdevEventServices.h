#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/EventServices.h"
#include "platform/RunLoop.h"
#include "platform/linux/EvdevKernel.h"

namespace clikora::platform::linux {

// The event services on evdev and uinput, below the display server. Mice (see
// isInterceptedMouse; pointing sticks and pointers with an absolute position are left alone too)
// are found at start and followed as they come and go. While an enabled filter tap wants mouse
// buttons or the wheel, every mouse is grabbed and its events pass the taps; what passes goes out
// through a virtual device of that mouse's own, which carries its name, ids, input properties and
// codes, so that udev, the desktop's quirks and its per-device settings take it for the mouse. A
// grabbed mouse's frame leaves whole, in the order it came and in one write, less what the taps
// swallowed and with what they changed; what a feature makes of a mouse's events (smooth-scroll
// frames, zoom steps) leaves through that mouse's device. The Ctrl of a zoom step, which no mouse
// has, goes out through a small keyboard device made when first needed.
//
// With no such tap left every grab ends at once, every key a virtual device still holds comes up
// and the devices go; a button or key held on a mouse that leaves during a grab gets its release
// too. A mouse is grabbed only once none of its buttons and keys is held (but one held since it
// appeared, which the desktop never saw go down), so no press that the system saw loses its
// release, and only when its virtual device could be made (without access to uinput the mice
// stay the system's). Listen-only taps see the events of mice read without a grab.
//
// There is no per-process delivery (a post to a process goes out through the virtual device of
// the mouse the event came from) and no frontmost application. Zoom gestures become Ctrl + wheel
// steps. Modifier flags are the keyboards' key state, asked for when needed; keyboard events are
// never read and no keyboard is grabbed.
//
// A reader thread waits for the devices (without time-outs) and hands events to the main run
// loop, where they are routed.
class EvdevEventServices final : public EventServices {
public:
    // The keyboard device for keys no mouse has.
    static constexpr std::string_view keyboardDeviceName = "Clikora virtual keyboard";

    // `mainLoop`, `clock` and `console` (where a pointer left alone is named) must outlive the
    // services.
    EvdevEventServices(RunLoop& mainLoop, Clock& clock, std::unique_ptr<EvdevKernel> kernel,
                       Console* console = nullptr);
    // Ends every grab and removes the virtual devices before returning.
    ~EvdevEventServices() override;
    EvdevEventServices(const EvdevEventServices&) = delete;
    EvdevEventServices& operator=(const EvdevEventServices&) = delete;

    std::unique_ptr<EventTap> createTap(TapLocation location, TapPlacement placement,
                                        TapOptions options, EventMask mask, TapCallback callback,
                                        void* userInfo) override;
    std::optional<Event> createEvent() override;
    std::optional<Event> copyEvent(const Event& event) override;
    std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit, std::int32_t wheel1,
                                                std::int32_t wheel2) override;
    std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
    void post(TapLocation location, const Event& event) override;
    void postThroughProxy(TapProxy proxy, const Event& event) override;
    void postToPid(std::int32_t pid, const Event& event) override;
    std::uint64_t combinedSessionFlags() const override;
    std::optional<std::string> frontmostApplicationBundleIdentifier() const override;
    std::shared_ptr<FrameClock> createFrameClock() override;

    // For benchmarks: one frame of a grabbed mouse (with high-resolution wheels), read, routed
    // and written out on the calling thread, which must be the main run loop's. The reader
    // thread does the same, except that it hands the events to the main run loop first.
    void routeFrameOnMainLoop(std::span<const RawEvent> frame);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace clikora::platform::linux
