#include "platform/Executor.h"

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
    std::function<void()> handler;
};
}  // namespace

RepeatingTimer Executor::addTimer(double firstDelay, double interval, double /*tolerance*/,
                                  std::function<void()> handler) {
    auto state = std::make_shared<TimerState>();
    state->period = interval > 0 ? interval : 1e-3;
    state->handler = std::move(handler);
    Clock& c = clock();

    // Each firing posts one run and schedules the next deadline from the previous one, so the
    // period does not drift with the time the work takes.
    struct Fire {
        std::shared_ptr<TimerState> state;
        std::shared_ptr<Lifetime> lifetime;
        Clock* clock;
        void operator()() const {
            std::lock_guard guard(state->mutex);
            if (state->cancelled) return;
            lifetime->post([state = state] {
                {
                    std::lock_guard guard(state->mutex);
                    if (state->cancelled) return;
                }
                state->handler();
            });
            state->deadline += state->period;
            state->timerId = clock->schedule(state->deadline, *this);
        }
    };
    {
        std::lock_guard guard(state->mutex);
        state->deadline = c.now() + (firstDelay > 0 ? firstDelay : 0);
        state->timerId = c.schedule(state->deadline, Fire{state, lifetime_, &c});
    }
    return RepeatingTimer([&c, state] {
        Clock::TimerId id;
        {
            std::lock_guard guard(state->mutex);
            state->cancelled = true;
            id = state->timerId;
        }
        c.cancel(id);
    });
}

}  // namespace clikora::platform
