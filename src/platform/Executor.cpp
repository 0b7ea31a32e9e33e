#include "platform/Executor.h"

#include <cstdint>
#include <unordered_map>

namespace clikora::platform {

Executor::Executor() : lifetime_(std::make_shared<Lifetime>()) {
    lifetime_->target = this;
}

Executor::~Executor() {
    retire();
}

void Executor::retire() {
    std::lock_guard guard(lifetime_->mutex);
    lifetime_->target = nullptr;
}

void Executor::Lifetime::post(std::function<void()> work) {
    std::lock_guard guard(mutex);
    if (target) target->post(std::move(work));
}

WorkItem Executor::postAfter(double delay, std::function<void()> work) {
    WorkItem item = WorkItem::make(std::move(work));
    Clock& c = clock();
    const auto id =
        c.schedule(c.now() + (delay > 0 ? delay : 0),
                   [lifetime = lifetime_, run = item.runner()] { lifetime->post(run); });
    item.setOnCancel([&c, id] { c.cancel(id); });
    return item;
}

namespace {

struct TimerState {
    std::mutex mutex;
    bool cancelled = false;
    Clock::TimerId timerId = 0;
    double deadline = 0;
    double period = 0;
    Clock* clock = nullptr;
    std::function<void(std::function<void()>)> post;
    std::function<void()> handler;
};

// Live repeating timers by number. What the clock and the executor hold per tick is the number
// alone, which std::function keeps without allocating, so a timer that fires every frame
// allocates nothing per frame. A cancelled timer's number finds nothing.
class TimerTable {
public:
    static TimerTable& shared() {
        // Never destroyed: a timer may fire while statics are torn down.
        static auto* table = new TimerTable();
        return *table;
    }

    std::uint64_t add(std::shared_ptr<TimerState> state) {
        std::lock_guard guard(mutex_);
        const std::uint64_t number = next_++;
        timers_.emplace(number, std::move(state));
        return number;
    }
    std::shared_ptr<TimerState> find(std::uint64_t number) const {
        std::lock_guard guard(mutex_);
        auto it = timers_.find(number);
        return it == timers_.end() ? nullptr : it->second;
    }
    void remove(std::uint64_t number) {
        std::shared_ptr<TimerState> removed;  // let go of outside the lock
        std::lock_guard guard(mutex_);
        if (auto it = timers_.find(number); it != timers_.end()) {
            removed = std::move(it->second);
            timers_.erase(it);
        }
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<TimerState>> timers_;
    std::uint64_t next_ = 1;
};

void runTimer(std::uint64_t number) {
    const auto state = TimerTable::shared().find(number);
    if (!state) return;
    {
        std::lock_guard guard(state->mutex);
        if (state->cancelled) return;
    }
    state->handler();
}

// Each firing posts one run and schedules the next deadline from the previous one, so the
// period does not drift with the time the work takes.
void fireTimer(std::uint64_t number) {
    const auto state = TimerTable::shared().find(number);
    if (!state) return;
    std::lock_guard guard(state->mutex);
    if (state->cancelled) return;
    state->post([number] { runTimer(number); });
    state->deadline += state->period;
    state->timerId = state->clock->schedule(state->deadline, [number] { fireTimer(number); });
}

}  // namespace

RepeatingTimer Executor::addTimer(double firstDelay, double interval, double /*tolerance*/,
                                  std::function<void()> handler) {
    auto state = std::make_shared<TimerState>();
    state->period = interval > 0 ? interval : 1e-3;
    state->handler = std::move(handler);
    Clock& c = clock();
    state->clock = &c;
    state->post = [lifetime = lifetime_](std::function<void()> work) {
        lifetime->post(std::move(work));
    };
    const std::uint64_t number = TimerTable::shared().add(state);
    {
        std::lock_guard guard(state->mutex);
        state->deadline = c.now() + (firstDelay > 0 ? firstDelay : 0);
        state->timerId = c.schedule(state->deadline, [number] { fireTimer(number); });
    }
    return RepeatingTimer([&c, state, number] {
        Clock::TimerId id;
        {
            std::lock_guard guard(state->mutex);
            state->cancelled = true;
            id = state->timerId;
        }
        TimerTable::shared().remove(number);
        c.cancel(id);
    });
}

}  // namespace clikora::platform
