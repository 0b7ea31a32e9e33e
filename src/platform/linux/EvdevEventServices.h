#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/Clock.h"
#include "platform/EventServices.h"
#include "platform/RunLoop.h"
#include "platform/linux/EvdevKernel.h"

namespace clikora::platform::linux {

// The event services on evdev and uinput, below the display server. Mice (udev's
// ID_INPUT_MOUSE, not touchpads, tablets, pointers with an absolute position or the virtual
// device) are found at start and followed as they come and go. While an enabled filter tap wants
// mouse buttons or the wheel, every mouse is grabbed and its events pass the taps; what passes goes
// out through one virtual device with the union of the mice's buttons and axes. With no such tap
// left every grab ends at once and every button the virtual device still holds is released; a
// button or key held on a mouse that leaves during a grab gets its release too. A mouse is grabbed
// only once none of its buttons and keys is held, so no press that the system saw loses its
// release, and only while the virtual device exists (without access to uinput the mice stay the
// system's). Listen-only taps see the events of mice read without a grab.
//
// There is no per-process delivery (a post to a process goes out through the virtual device) and
// no frontmost application. Zoom gestures become Ctrl + wheel steps. Modifier flags are the
// keyboards' key state, asked for when needed; keyboard events are never read.
//
// A reader thread waits for the devices (without time-outs) and hands events to the main run
// loop, where they are routed.
class EvdevEventServices final : public EventServices {
public:
    static constexpr std::string_view virtualDeviceName = kVirtualDeviceName;

    // `mainLoop` and `clock` must outlive the services.
    EvdevEventServices(RunLoop& mainLoop, Clock& clock, std::unique_ptr<EvdevKernel> kernel);
    // Ends every grab and removes the virtual device before returning.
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
