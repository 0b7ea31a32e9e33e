#include "platform/EventRouter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace clikora::platform {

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

// Lists are replaced, never changed in place, so routing holds a snapshot without copying it.
using TapList = std::vector<std::shared_ptr<TapState>>;

}  // namespace

struct EventRouter::Impl : std::enable_shared_from_this<Impl> {
    Impl(RunLoop& loop, Backend b) : mainLoop(loop), backend(std::move(b)) {}

    RunLoop& mainLoop;
    const Backend backend;

    mutable std::mutex mutex;
    std::array<std::shared_ptr<const TapList>, kStageCount> taps{std::make_shared<const TapList>(),
                                                                 std::make_shared<const TapList>(),
                                                                 std::make_shared<const TapList>()};
    std::uint64_t nextTapId = 1;
    bool failsSourceCreation = false;
    // Set when the router goes: taps and posted work that outlive it reach no backend.
    std::atomic<bool> closed{false};

    // Main run loop's thread only.
    int routingDepth = 0;
    std::deque<std::function<void()>> deferred;

    class Tap;
    class Source;

    void changed() const {
        if (!closed && backend.tapsChanged) backend.tapsChanged();
    }

    void removeTap(std::uint64_t id) {
        {
            std::lock_guard guard(mutex);
            for (auto& list : taps) {
                auto copy = std::make_shared<TapList>(*list);
                std::erase_if(*copy, [id](const auto& tap) { return tap->id == id; });
                list = std::move(copy);
            }
        }
        changed();
    }

    void invalidateAll() {
        closed = true;
        std::lock_guard guard(mutex);
        for (auto& list : taps) {
            for (const auto& tap : *list) tap->valid = false;
            list = std::make_shared<const TapList>();
        }
    }

    // Runs routing work on the main run loop: at once when idle there, after the current event
    // when called during routing, and posted there from other threads. Only the first case
    // is common, and it stores nothing.
    template <typename Work>
    void enter(Work&& work) {
        if (!mainLoop.isCurrent()) {
            mainLoop.post([self = shared_from_this(), work = std::forward<Work>(work)]() mutable {
                self->enter(std::move(work));
            });
            return;
        }
        if (routingDepth > 0) {
            deferred.push_back(std::forward<Work>(work));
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
    void route(Event event, std::size_t stage, std::uint64_t afterTapId, bool observeOnly) {
        if (closed) return;
        ++routingDepth;
        bool swallowed = false;
        for (; stage < kStageCount && !swallowed; ++stage) {
            std::shared_ptr<const TapList> list;
            {
                std::lock_guard guard(mutex);
                list = taps[stage];
            }
            if (stage == stageOf(TapLocation::annotatedSession) &&
                event.integerValue(EventField::targetProcessId) == 0 && backend.defaultTarget) {
                event.setIntegerValue(EventField::targetProcessId, backend.defaultTarget());
            }
            std::size_t index = 0;
            if (afterTapId != 0) {
                auto it = std::find_if(list->begin(), list->end(),
                                       [&](const auto& tap) { return tap->id == afterTapId; });
                index = it == list->end() ? list->size() : std::size_t(it - list->begin()) + 1;
                afterTapId = 0;
            }
            for (; index < list->size(); ++index) {
                const TapState& tap = *(*list)[index];
                if (!reaches(tap, event.type())) continue;
                const bool listenOnly = tap.options == TapOptions::listenOnly;
                if (observeOnly && !listenOnly) continue;
                Event working = event;
                const TapDecision decision =
                    tap.callback(tap.proxy(), event.type(), working, tap.userInfo);
                if (listenOnly) continue;
                if (decision == TapDecision::swallow) {
                    swallowed = true;
                    break;
                }
                if (decision == TapDecision::replace) event = working;
            }
        }
        if (!swallowed && !observeOnly && backend.deliver) backend.deliver(event);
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

class EventRouter::Impl::Source final : public EventTapSource {
public:
    Source(std::shared_ptr<TapState> tap, std::weak_ptr<Impl> router)
        : tap_(std::move(tap)), router_(std::move(router)) {}
    ~Source() override {
        if (tap_->sourceLoop.exchange(nullptr) != nullptr) notify();
    }

    void addToRunLoop(RunLoop& runLoop) override {
        tap_->sourceLoop = &runLoop;
        notify();
    }
    void removeFromRunLoop(RunLoop& runLoop) override {
        RunLoop* expected = &runLoop;
        if (tap_->sourceLoop.compare_exchange_strong(expected, nullptr)) notify();
    }

private:
    void notify() const {
        if (auto router = router_.lock()) router->changed();
    }

    std::shared_ptr<TapState> tap_;
    std::weak_ptr<Impl> router_;
};

class EventRouter::Impl::Tap final : public EventTap {
public:
    Tap(std::shared_ptr<TapState> state, std::weak_ptr<Impl> router)
        : state_(std::move(state)), router_(std::move(router)) {}
    ~Tap() override { invalidate(); }

    void enable() override {
        if (state_->valid && !state_->enabled.exchange(true)) notify();
    }
    void disable() override {
        if (state_->enabled.exchange(false)) notify();
    }
    bool isEnabled() const override { return state_->enabled; }
    void invalidate() override {
        const bool wasValid = state_->valid.exchange(false);
        state_->enabled = false;
        if (!wasValid) return;
        if (auto router = router_.lock()) router->removeTap(state_->id);
    }
    bool isValid() const override { return state_->valid; }

    std::unique_ptr<EventTapSource> createRunLoopSource() override {
        auto router = router_.lock();
        if (!router || !state_->valid) return nullptr;
        {
            std::lock_guard guard(router->mutex);
            if (router->failsSourceCreation) return nullptr;
        }
        return std::make_unique<Source>(state_, router_);
    }

    const std::shared_ptr<TapState>& state() const { return state_; }
    bool belongsTo(const Impl* router) const { return router_.lock().get() == router; }

private:
    void notify() const {
        if (auto router = router_.lock()) router->changed();
    }

    std::shared_ptr<TapState> state_;
    std::weak_ptr<Impl> router_;
};

EventRouter::EventRouter(RunLoop& mainLoop, Backend backend)
    : impl_(std::make_shared<Impl>(mainLoop, std::move(backend))) {}

EventRouter::~EventRouter() {
    // Taps still alive find no router; their callbacks can no longer be reached.
    impl_->invalidateAll();
}

std::unique_ptr<EventTap> EventRouter::createTap(TapLocation location, TapPlacement placement,
                                                 TapOptions options, EventMask mask,
                                                 TapCallback callback, void* userInfo) {
    auto state = std::make_shared<TapState>();
    state->location = location;
    state->options = options;
    state->mask = mask;
    state->callback = callback;
    state->userInfo = userInfo;
    {
        std::lock_guard guard(impl_->mutex);
        state->id = impl_->nextTapId++;
        auto& list = impl_->taps[stageOf(location)];
        auto copy = std::make_shared<TapList>(*list);
        // Head-inserted taps go before every tap of the location, so the newest comes first;
        // tail-appended ones go last, after every head-inserted one.
        if (placement == TapPlacement::headInsert) {
            copy->insert(copy->begin(), state);
        } else {
            copy->push_back(state);
        }
        list = std::move(copy);
    }
    impl_->changed();
    return std::make_unique<Impl::Tap>(std::move(state), impl_);
}

void EventRouter::inject(const Event& event, bool observeOnly) {
    impl_->enter(
        [impl = impl_.get(), event, observeOnly] { impl->route(event, 0, 0, observeOnly); });
}

void EventRouter::post(TapLocation location, const Event& event) {
    impl_->enter([impl = impl_.get(), event, stage = stageOf(location)] {
        impl->route(event, stage, 0, false);
    });
}

void EventRouter::postThroughProxy(TapProxy proxy, const Event& event) {
    const std::uint64_t tapId = proxy.value >> 2;
    const std::size_t stage = stageOf(static_cast<TapLocation>(proxy.value & 3));
    if (impl_->mainLoop.isCurrent()) {
        impl_->route(event, stage, tapId, false);
        return;
    }
    impl_->mainLoop.post([impl = impl_, event, stage, tapId] {
        impl->enter(
            [impl = impl.get(), event, stage, tapId] { impl->route(event, stage, tapId, false); });
    });
}

void EventRouter::disableTap(EventTap& tap, EventType reason) {
    auto* routed = dynamic_cast<Impl::Tap*>(&tap);
    if (!routed || !routed->belongsTo(impl_.get())) return;
    std::shared_ptr<TapState> state = routed->state();
    if (state->enabled.exchange(false)) impl_->changed();
    impl_->enter([impl = impl_.get(), state, reason] {
        if (!state->valid || state->sourceLoop != &impl->mainLoop || !state->callback) return;
        Event event(reason);
        state->callback(state->proxy(), reason, event, state->userInfo);
    });
}

EventRouter::Interest EventRouter::interest() const {
    Interest interest;
    std::lock_guard guard(impl_->mutex);
    for (const auto& list : impl_->taps) {
        for (const auto& tap : *list) {
            if (!tap->valid || !tap->enabled || tap->sourceLoop != &impl_->mainLoop) continue;
            (tap->options == TapOptions::listenOnly ? interest.listenOnly : interest.filter) |=
                tap->mask;
        }
    }
    return interest;
}

void EventRouter::setFailsRunLoopSourceCreation(bool fails) {
    std::lock_guard guard(impl_->mutex);
    impl_->failsSourceCreation = fails;
}

}  // namespace clikora::platform
