#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventServices.h"
#include "platform/RunLoop.h"
#include "platform/sim/ManualFrameClock.h"

namespace clikora::platform::sim {

// How an event entered the stream.
enum class PostRoute { hidLevel, session, annotatedSession, throughProxy, toProcess };

// An event that reached an application.
struct DeliveredEvent {
    Event event;
    std::int32_t pid = 0;
    double time = 0;  // absolute seconds
};

// An event that the program posted.
struct PostedEvent {
    Event event;
    PostRoute route = PostRoute::hidLevel;
    std::int32_t pid = 0;  // for toProcess
    double time = 0;       // absolute seconds
};

// An in-process window server. Every event, injected by a test or posted by the program, is
// routed through the installed taps by the shared EventRouter and then reaches the application
// that it targets; an event without a target gets the frontmost application's process. While
// recording (the default) it keeps what reaches applications and what the program posts.
class SimWindowServer final : public EventServices {
public:
    // `mainLoop` and `clock` must outlive the server; taps must not outlive it.
    SimWindowServer(RunLoop& mainLoop, Clock& clock);
    ~SimWindowServer() override;
    SimWindowServer(const SimWindowServer&) = delete;
    SimWindowServer& operator=(const SimWindowServer&) = delete;

    // EventServices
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
    bool frontmostApplicationMatches(bool (*test)(std::string_view identifier)) const override;
    std::shared_ptr<FrameClock> createFrameClock() override;

    // An event from the hardware: enters ahead of every tap.
    void inject(const Event& event);

    // Records, oldest first.
    std::vector<DeliveredEvent> deliveredEvents() const;
    std::vector<PostedEvent> postedEvents() const;
    void clearRecords();
    // The lists only grow, so a long-running program turns recording off.
    void setRecording(bool recording);

    // Session state.
    void setModifierFlags(std::uint64_t flags);
    // `pid` 0 means no frontmost application.
    void setFrontmostApplication(std::int32_t pid, std::optional<std::string> bundleIdentifier);
    std::int32_t frontmostApplicationPid() const;

    // Failures on demand.
    void setRefusesTapCreation(bool refuses);
    void setFailsEventCreation(bool fails);
    void setFailsEventCopy(bool fails);
    void setFailsRunLoopSourceCreation(bool fails);

    // The system gives up on a tap: disables it, then hands its callback the pseudo-event
    // `reason` (tapDisabledByTimeout or tapDisabledByUserInput) on the main run loop.
    void disableTap(EventTap& tap, EventType reason);

    // The frame clock handed out by createFrameClock(); null: no display. Initially the
    // server's own manual clock.
    void setFrameClock(std::shared_ptr<FrameClock> clock);
    std::shared_ptr<ManualFrameClock> manualFrameClock() const;
    int frameClockRequests() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace clikora::platform::sim
