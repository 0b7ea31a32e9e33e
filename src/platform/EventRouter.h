#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/EventServices.h"
#include "platform/RunLoop.h"

namespace clikora::platform {

// The order in which taps see an event, shared by every backend of the event services: HID-level
// taps, then session, then annotated session; within a location the head-inserted taps, newest
// first, then the tail-appended ones, oldest first. Before the annotated-session taps an event
// without a target gets the target the backend names. An event no filter tap swallowed is handed
// to the backend's delivery.
//
// Routing runs on the main run loop: synchronously when entered on its thread, posted there from
// other threads, so tap callbacks always run on that thread. Posts during routing: through a
// proxy the event is routed and delivered at once, before the current event goes on; at a tap
// location it is routed after the current event has finished. Tap sources count as added only
// when added to the main run loop. Routing one event allocates nothing.
class EventRouter {
public:
    struct Backend {
        // Main run loop's thread; `event` passed every tap.
        std::function<void(const Event& event)> deliver;
        // The target process of an event that reaches the annotated-session taps without one.
        std::function<std::int32_t()> defaultTarget;
        // Any thread, with no lock of the router held: the set of live taps, their masks or
        // their enabled state changed.
        std::function<void()> tapsChanged;
    };

    // `mainLoop` must outlive the router; taps may outlive it and then see nothing.
    EventRouter(RunLoop& mainLoop, Backend backend);
    ~EventRouter();
    EventRouter(const EventRouter&) = delete;
    EventRouter& operator=(const EventRouter&) = delete;

    std::unique_ptr<EventTap> createTap(TapLocation location, TapPlacement placement,
                                        TapOptions options, EventMask mask, TapCallback callback,
                                        void* userInfo);

    // An event from the hardware. With `observeOnly` the system has it already: only listen-only
    // taps see it and it is not delivered.
    void inject(const Event& event, bool observeOnly = false);
    void post(TapLocation location, const Event& event);
    void postThroughProxy(TapProxy proxy, const Event& event);

    // The system gives up on a tap: disables it, then hands its callback the pseudo-event
    // `reason` on the main run loop. Taps of another router are left alone.
    void disableTap(EventTap& tap, EventType reason);

    // The union of the masks of the taps that would be called now, filter taps and listen-only
    // taps apart.
    struct Interest {
        EventMask filter = 0;
        EventMask listenOnly = 0;
    };
    Interest interest() const;

    void setFailsRunLoopSourceCreation(bool fails);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace clikora::platform
