#include "platform/sim/SimWindowServer.h"

#include <mutex>

#include "platform/EventFactory.h"
#include "platform/EventRouter.h"

namespace clikora::platform::sim {

struct SimWindowServer::Impl {
    Impl(RunLoop& loop, Clock& c)
        : clock(c),
          router(loop, EventRouter::Backend{
                           [this](const Event& event) {
                               deliver(event, static_cast<std::int32_t>(
                                                  event.integerValue(EventField::targetProcessId)));
                           },
                           [this] {
                               std::lock_guard guard(mutex);
                               return frontmostPid;
                           },
                           nullptr}) {}

    Clock& clock;

    mutable std::mutex mutex;
    std::vector<DeliveredEvent> delivered;
    std::vector<PostedEvent> posted;
    bool recording = true;
    std::uint64_t modifierFlags = 0;
    std::int32_t frontmostPid = 0;
    std::optional<std::string> frontmostBundleIdentifier;
    bool refusesTapCreation = false;
    bool failsEventCreation = false;
    bool failsEventCopy = false;
    std::shared_ptr<ManualFrameClock> manualClock = std::make_shared<ManualFrameClock>();
    std::shared_ptr<FrameClock> frameClock = manualClock;
    int frameClockRequests = 0;

    // Last, so that it goes first: routing calls back into the members above.
    EventRouter router;

    double now() const { return clock.absoluteSeconds(); }

    void recordPosted(const Event& event, PostRoute route, std::int32_t pid) {
        std::lock_guard guard(mutex);
        if (recording) posted.push_back(PostedEvent{event, route, pid, now()});
    }

    void deliver(const Event& event, std::int32_t pid) {
        std::lock_guard guard(mutex);
        if (recording) delivered.push_back(DeliveredEvent{event, pid, now()});
    }
};

SimWindowServer::SimWindowServer(RunLoop& mainLoop, Clock& clock)
    : impl_(std::make_shared<Impl>(mainLoop, clock)) {}

SimWindowServer::~SimWindowServer() = default;

std::unique_ptr<EventTap> SimWindowServer::createTap(TapLocation location, TapPlacement placement,
                                                     TapOptions options, EventMask mask,
                                                     TapCallback callback, void* userInfo) {
    {
        std::lock_guard guard(impl_->mutex);
        if (impl_->refusesTapCreation) return nullptr;
    }
    return impl_->router.createTap(location, placement, options, mask, callback, userInfo);
}

std::optional<Event> SimWindowServer::createEvent() {
    std::lock_guard guard(impl_->mutex);
    if (impl_->failsEventCreation) return std::nullopt;
    return Event{};
}

std::optional<Event> SimWindowServer::copyEvent(const Event& event) {
    std::lock_guard guard(impl_->mutex);
    if (impl_->failsEventCopy) return std::nullopt;
    return event;
}

std::optional<Event> SimWindowServer::createScrollWheelEvent(ScrollEventUnit unit,
                                                             std::int32_t wheel1,
                                                             std::int32_t wheel2) {
    if (!createEvent()) return std::nullopt;
    return makeScrollWheelEvent(unit, wheel1, wheel2);
}

std::optional<Event> SimWindowServer::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
    if (!createEvent()) return std::nullopt;
    return makeKeyboardEvent(keyCode, keyDown);
}

void SimWindowServer::post(TapLocation location, const Event& event) {
    const PostRoute route = location == TapLocation::hid       ? PostRoute::hidLevel
                            : location == TapLocation::session ? PostRoute::session
                                                               : PostRoute::annotatedSession;
    impl_->recordPosted(event, route, 0);
    impl_->router.post(location, event);
}

void SimWindowServer::postThroughProxy(TapProxy proxy, const Event& event) {
    impl_->recordPosted(event, PostRoute::throughProxy, 0);
    impl_->router.postThroughProxy(proxy, event);
}

void SimWindowServer::postToPid(std::int32_t pid, const Event& event) {
    impl_->recordPosted(event, PostRoute::toProcess, pid);
    impl_->deliver(event, pid);
}

std::uint64_t SimWindowServer::combinedSessionFlags() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->modifierFlags;
}

std::optional<std::string> SimWindowServer::frontmostApplicationBundleIdentifier() const {
    std::lock_guard guard(impl_->mutex);
    if (impl_->frontmostPid == 0) return std::nullopt;
    return impl_->frontmostBundleIdentifier;
}

bool SimWindowServer::frontmostApplicationMatches(bool (*test)(std::string_view)) const {
    std::lock_guard guard(impl_->mutex);
    return impl_->frontmostPid != 0 && impl_->frontmostBundleIdentifier &&
           test(*impl_->frontmostBundleIdentifier);
}

std::shared_ptr<FrameClock> SimWindowServer::createFrameClock() {
    std::lock_guard guard(impl_->mutex);
    ++impl_->frameClockRequests;
    return impl_->frameClock;
}

void SimWindowServer::inject(const Event& event) {
    impl_->router.inject(event);
}

std::vector<DeliveredEvent> SimWindowServer::deliveredEvents() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->delivered;
}

std::vector<PostedEvent> SimWindowServer::postedEvents() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->posted;
}

void SimWindowServer::clearRecords() {
    std::lock_guard guard(impl_->mutex);
    impl_->delivered.clear();
    impl_->posted.clear();
}

void SimWindowServer::setModifierFlags(std::uint64_t flags) {
    std::lock_guard guard(impl_->mutex);
    impl_->modifierFlags = flags;
}

void SimWindowServer::setFrontmostApplication(std::int32_t pid,
                                              std::optional<std::string> bundleIdentifier) {
    std::lock_guard guard(impl_->mutex);
    impl_->frontmostPid = pid;
    impl_->frontmostBundleIdentifier = std::move(bundleIdentifier);
}

std::int32_t SimWindowServer::frontmostApplicationPid() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->frontmostPid;
}

void SimWindowServer::setRefusesTapCreation(bool refuses) {
    std::lock_guard guard(impl_->mutex);
    impl_->refusesTapCreation = refuses;
}

void SimWindowServer::setFailsEventCreation(bool fails) {
    std::lock_guard guard(impl_->mutex);
    impl_->failsEventCreation = fails;
}

void SimWindowServer::setFailsEventCopy(bool fails) {
    std::lock_guard guard(impl_->mutex);
    impl_->failsEventCopy = fails;
}

void SimWindowServer::setFailsRunLoopSourceCreation(bool fails) {
    impl_->router.setFailsRunLoopSourceCreation(fails);
}

void SimWindowServer::disableTap(EventTap& tap, EventType reason) {
    impl_->router.disableTap(tap, reason);
}

void SimWindowServer::setRecording(bool recording) {
    std::lock_guard guard(impl_->mutex);
    impl_->recording = recording;
}

void SimWindowServer::setFrameClock(std::shared_ptr<FrameClock> clock) {
    std::lock_guard guard(impl_->mutex);
    impl_->frameClock = std::move(clock);
}

std::shared_ptr<ManualFrameClock> SimWindowServer::manualFrameClock() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->manualClock;
}

int SimWindowServer::frameClockRequests() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->frameClockRequests;
}

}  // namespace clikora::platform::sim
