#pragma once

#include <map>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace clikora::platform {

// The real clock. Timers fire on one shared timer thread, started on first use.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    static SystemClock& shared();

    double now() const override;
    double wallSeconds() const override;
    TimerId schedule(double deadline, std::function<void()> fire) override;
    void cancel(TimerId id) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double timeout,
                 const std::function<bool()>& pred) override;

private:
    void timerThreadMain();

    std::mutex mutex_;
    std::condition_variable changed_;
    // Keyed by (deadline, id) so that timers with one deadline fire in the order made.
    std::map<std::pair<double, TimerId>, std::function<void()>> timers_;
    std::map<TimerId, double> deadlines_;
    // Map nodes of timers that fired or were cancelled, kept for the next ones: a timer set
    // afresh at every frame then costs no allocation.
    static constexpr std::size_t kSpareNodes = 16;
    std::vector<decltype(timers_)::node_type> spareTimers_;
    std::vector<decltype(deadlines_)::node_type> spareDeadlines_;
    TimerId nextId_ = 1;
    TimerId firing_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace clikora::platform
