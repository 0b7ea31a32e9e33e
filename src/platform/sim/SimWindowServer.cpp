#include "platform/sim/SimWindowServer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace clikora::platform::sim {

namespace {

struct TapState {
    std::uint64_t id = 0;
    TapLocation location = TapLocation::hid;
    TapOptions options = TapOptions::filter;
    EventMask mask = 0;
    TapCallback callback = nullptr;
    void* userInfo = nullptr;
    std::atomic<bool> enabled{true};
    std::atomic<bool> valid{true};
    std::atomic<RunLoop*> sourceLoop{nullptr};

    // The proxy carries the location too, so that a post through the proxy of a tap removed
    // meanwhile still enters at the right place: after that location's taps.
    TapProxy proxy() const { return TapProxy{(id << 2) | static_cast<std::uint64_t>(location)}; }
};

constexpr std::size_t kStageCount = 3;

std::size_t stageOf(TapLocation location) {
    const auto stage = static_cast<std::size_t>(location);
    return stage < kStageCount ? stage : kStageCount - 1;
}

}  // namespace

struct SimWindowServer::Impl : std::enable_shared_from_this<Impl> {
    Impl(RunLoop& loop, Clock& c) : mainLoop(loop), clock(c) {}

    RunLoop& mainLoop;
    Clock& clock;

    mutable std::mutex mutex;
    std::array<std::vector<std::shared_ptr<TapState>>, kStageCount> taps;
    std::uint64_t nextTapId = 1;
    std::vector<DeliveredEvent> delivered;
    std::vector<PostedEvent> posted;
    std::uint64_t modifierFlags = 0;
    std::int32_t frontmostPid = 0;
    std::optional<std::string> frontmostBundleIdentifier;
    bool refusesTapCreation = false;
    bool failsEventCreation = false;
    bool failsEventCopy = false;
    bool failsSourceCreation = false;
    std::shared_ptr<ManualFrameClock> manualClock = std::make_shared<ManualFrameClock>();
    std::shared_ptr<FrameClock> frameClock = manualClock;
    int frameClockRequests = 0;

    // Main run loop's thread only.
    int routingDepth = 0;
    std::deque<std::function<void()>> deferred;

    class Tap;

    double now() const { return clock.absoluteSeconds(); }

    void removeTap(std::uint64_t id) {
        std::lock_guard guard(mutex);
        for (auto& list : taps) {
            std::erase_if(list, [id](const auto& tap) { return tap->id == id; });
        }
    }

    void recordPosted(const Event& event, PostRoute route, std::int32_t pid) {
        std::lock_guard guard(mutex);
        posted.push_back(PostedEvent{event, route, pid, now()});
    }

    void deliver(const Event& event, std::int32_t pid) {
        std::lock_guard guard(mutex);
        delivered.push_back(DeliveredEvent{event, pid, now()});
    }

    // Runs routing work on the main run loop: at once when idle there, after the current event
    // when called during routing, and posted there from other threads.
    void enter(std::function<void()> work) {
        if (!mainLoop.isCurrent()) {
            mainLoop.post([self = shared_from_this(), work = std::move(work)]() mutable {
                self->enter(std::move(work));
            });
            return;
        }
        if (routingDepth > 0) {
            deferred.push_back(std::move(work));
            return;
        }
        work();
    }

    bool reaches(const TapState& tap, EventType type) const {
        return tap.valid && tap.enabled && tap.sourceLoop == &mainLoop && tap.callback &&
               (tap.mask & eventMaskBit(type)) != 0;
    }

    // Routes `event` from `stage` on, skipping the taps of that stage up to and including the
    // tap `afterTapId` (0: none skipped), then delivers it unless a tap swallowed it.
    void route(Event event, std::size_t stage, std::uint64_t afterTapId) {
        ++routingDepth;
        bool swallowed = false;
        for (; stage < kStageCount && !swallowed; ++stage) {
            std::vector<std::shared_ptr<TapState>> list;
            {
                std::lock_guard guard(mutex);
                list = taps[stage];
                if (stage == stageOf(TapLocation::annotatedSession) &&
                    event.integerValue(EventField::targetProcessId) == 0) {
                    event.setIntegerValue(EventField::targetProcessId, frontmostPid);
                }
            }
            std::size_t index = 0;
            if (afterTapId != 0) {
                auto it = std::find_if(list.begin(), list.end(),
                                       [&](const auto& tap) { return tap->id == afterTapId; });
                index = it == list.end() ? list.size() : std::size_t(it - list.begin()) + 1;
                afterTapId = 0;
            }
            for (; index < list.size(); ++index) {
                const TapState& tap = *list[index];
                if (!reaches(tap, event.type())) continue;
                Event working = event;
                const TapDecision decision =
                    tap.callback(tap.proxy(), event.type(), working, tap.userInfo);
                if (tap.options == TapOptions::listenOnly) continue;
                if (decision == TapDecision::swallow) {
                    swallowed = true;
                    break;
                }
                if (decision == TapDecision::replace) event = working;
            }
        }
        if (!swallowed) {
            deliver(event,
                    static_cast<std::int32_t>(event.integerValue(EventField::targetProcessId)));
        }
        --routingDepth;
        if (routingDepth == 0) {
            while (!deferred.empty()) {
                auto work = std::move(deferred.front());
                deferred.pop_front();
                work();
            }
        }
    }
};

namespace {

class SimTapSource final : public EventTapSource {
public:
    explicit SimTapSource(std::shared_ptr<TapState> tap) : tap_(std::move(tap)) {}
    ~SimTapSource() override { tap_->sourceLoop = nullptr; }

    void addToRunLoop(RunLoop& runLoop) override { tap_->sourceLoop = &runLoop; }
    void removeFromRunLoop(RunLoop& runLoop) override {
        RunLoop* expected = &runLoop;
        tap_->sourceLoop.compare_exchange_strong(expected, nullptr);
    }

private:
    std::shared_ptr<TapState> tap_;
};

}  // namespace

class SimWindowServer::Impl::Tap final : public EventTap {
public:
    Tap(std::shared_ptr<TapState> state, std::weak_ptr<Impl> server)
        : state_(std::move(state)), server_(std::move(server)) {}
    ~Tap() override { invalidate(); }

    void enable() override {
        if (state_->valid) state_->enabled = true;
    }
    void disable() override { state_->enabled = false; }
    bool isEnabled() const override { return state_->enabled; }
    void invalidate() override {
        state_->valid = false;
        state_->enabled = false;
        if (auto server = server_.lock()) server->removeTap(state_->id);
    }
    bool isValid() const override { return state_->valid; }

    std::unique_ptr<EventTapSource> createRunLoopSource() override {
        auto server = server_.lock();
        if (!server || !state_->valid) return nullptr;
        {
            std::lock_guard guard(server->mutex);
            if (server->failsSourceCreation) return nullptr;
        }
        return std::make_unique<SimTapSource>(state_);
    }

    const std::shared_ptr<TapState>& state() const { return state_; }

private:
    std::shared_ptr<TapState> state_;
    std::weak_ptr<Impl> server_;
};

SimWindowServer::SimWindowServer(RunLoop& mainLoop, Clock& clock)
    : impl_(std::make_shared<Impl>(mainLoop, clock)) {}

SimWindowServer::~SimWindowServer() {
    // Taps still alive find no server; their callbacks can no longer be reached.
    std::lock_guard guard(impl_->mutex);
    for (auto& list : impl_->taps) {
        for (auto& tap : list) tap->valid = false;
        list.clear();
    }
}

std::unique_ptr<EventTap> SimWindowServer::createTap(TapLocation location, TapPlacement placement,
                                                     TapOptions options, EventMask mask,
                                                     TapCallback callback, void* userInfo) {
    std::lock_guard guard(impl_->mutex);
    if (impl_->refusesTapCreation) return nullptr;
    auto state = std::make_shared<TapState>();
    state->id = impl_->nextTapId++;
    state->location = location;
    state->options = options;
    state->mask = mask;
    state->callback = callback;
    state->userInfo = userInfo;
    auto& list = impl_->taps[stageOf(location)];
    // Head-inserted taps go before every tap of the location, so the newest comes first;
    // tail-appended ones go last, after every head-inserted one.
    if (placement == TapPlacement::headInsert) {
        list.insert(list.begin(), state);
    } else {
        list.push_back(state);
    }
    return std::make_unique<Impl::Tap>(std::move(state), impl_);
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
    auto event = createEvent();
    if (!event) return std::nullopt;
    event->setType(EventType::scrollWheel);
    if (unit == ScrollEventUnit::line) {
        event->setIntegerValue(EventField::scrollDeltaAxis1, wheel1);
        event->setIntegerValue(EventField::scrollDeltaAxis2, wheel2);
        event->setDoubleValue(EventField::scrollFixedPtDeltaAxis1, wheel1);
        event->setDoubleValue(EventField::scrollFixedPtDeltaAxis2, wheel2);
        event->setDoubleValue(EventField::scrollPointDeltaAxis1, 10.0 * wheel1);
        event->setDoubleValue(EventField::scrollPointDeltaAxis2, 10.0 * wheel2);
    } else {
        event->setDoubleValue(EventField::scrollPointDeltaAxis1, wheel1);
        event->setDoubleValue(EventField::scrollPointDeltaAxis2, wheel2);
        event->setIntegerValue(EventField::scrollIsContinuous, 1);
    }
    return event;
}

std::optional<Event> SimWindowServer::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
    auto event = createEvent();
    if (!event) return std::nullopt;
    event->setType(keyDown ? EventType::keyDown : EventType::keyUp);
    event->setIntegerValue(EventField::keyCode, keyCode);
    return event;
}

void SimWindowServer::post(TapLocation location, const Event& event) {
    const PostRoute route = location == TapLocation::hid       ? PostRoute::hidLevel
                            : location == TapLocation::session ? PostRoute::session
                                                               : PostRoute::annotatedSession;
    impl_->recordPosted(event, route, 0);
    impl_->enter(
        [impl = impl_.get(), event, stage = stageOf(location)] { impl->route(event, stage, 0); });
}

void SimWindowServer::postThroughProxy(TapProxy proxy, const Event& event) {
    impl_->recordPosted(event, PostRoute::throughProxy, 0);
    const std::uint64_t tapId = proxy.value >> 2;
    const std::size_t stage = stageOf(static_cast<TapLocation>(proxy.value & 3));
    if (impl_->mainLoop.isCurrent()) {
        impl_->route(event, stage, tapId);
        return;
    }
    impl_->mainLoop.post([impl = impl_, event, stage, tapId] {
        impl->enter([impl = impl.get(), event, stage, tapId] { impl->route(event, stage, tapId); });
    });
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
    impl_->enter([impl = impl_.get(), event] { impl->route(event, 0, 0); });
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
    std::lock_guard guard(impl_->mutex);
    impl_->failsSourceCreation = fails;
}

void SimWindowServer::disableTap(EventTap& tap, EventType reason) {
    auto* simTap = dynamic_cast<Impl::Tap*>(&tap);
    if (!simTap) return;
    std::shared_ptr<TapState> state = simTap->state();
    state->enabled = false;
    impl_->enter([impl = impl_.get(), state, reason] {
        if (!state->valid || state->sourceLoop != &impl->mainLoop || !state->callback) return;
        Event event(reason);
        state->callback(state->proxy(), reason, event, state->userInfo);
    });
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
