#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/Clock.h"
#include "platform/WorkItem.h"

namespace clikora::platform {

// What serial queues and run loops share: somewhere to run work, now or later, on the clock.
class Executor {
public:
    Executor();
    virtual ~Executor();

    // Thread-safe; work runs in the order posted.
    virtual void post(std::function<void()> work) = 0;
    virtual bool isCurrent() const = 0;
    virtual Clock& clock() const = 0;

    // Runs `work` after `delay` seconds of the clock unless cancelled first.
    WorkItem postAfter(double delay, std::function<void()> work);
    // Calls `handler` every `interval` seconds, first after `firstDelay`. `tolerance` is the
    // lateness allowed to the platform for coalescing; this implementation fires on time.
    RepeatingTimer addTimer(double firstDelay, double interval, double tolerance,
                            std::function<void()> handler);

protected:
    // Derived destructors call this first: timers that fire later find no executor and drop
    // their work instead of touching a destroyed one.
    void retire();

private:
    struct Lifetime {
        std::mutex mutex;
        Executor* target = nullptr;
        void post(std::function<void()> work);
    };
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace clikora::platform
