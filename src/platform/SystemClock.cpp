#include "platform/SystemClock.h"

#include <chrono>

namespace clikora::platform {

namespace {
using Steady = std::chrono::steady_clock;

double steadySeconds() {
    return std::chrono::duration<double>(Steady::now().time_since_epoch()).count();
}
}  // namespace

SystemClock::SystemClock() = default;

SystemClock::~SystemClock() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

SystemClock& SystemClock::shared() {
    // Never destroyed: process-wide queues may still set timers while statics are torn down.
    static auto* clock = new SystemClock();
    return *clock;
}

double SystemClock::now() const {
    return steadySeconds();
}

double SystemClock::wallSeconds() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Clock::TimerId SystemClock::schedule(double deadline, std::function<void()> fire) {
    std::lock_guard guard(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { timerThreadMain(); });
    const TimerId id = nextId_++;
    timers_.emplace(std::make_pair(deadline, id), std::move(fire));
    deadlines_.emplace(id, deadline);
    changed_.notify_all();
    return id;
}

void SystemClock::cancel(TimerId id) {
    std::unique_lock lock(mutex_);
    if (auto it = deadlines_.find(id); it != deadlines_.end()) {
        timers_.erase({it->second, id});
        deadlines_.erase(it);
    }
    // A fire that has already started finishes before cancel returns, unless cancel is called
    // from inside that fire.
    if (std::this_thread::get_id() != thread_.get_id()) {
        changed_.wait(lock, [&] { return firing_ != id; });
    }
}

bool SystemClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          double timeout, const std::function<bool()>& pred) {
    if (!(timeout > 0)) return pred();
    const auto duration = std::chrono::duration<double>(timeout);
    return cv.wait_for(lock, std::chrono::duration_cast<Steady::duration>(duration), pred);
}

void SystemClock::timerThreadMain() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (timers_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto first = timers_.begin();
        const double deadline = first->first.first;
        const double current = steadySeconds();
        if (deadline > current) {
            changed_.wait_for(lock, std::chrono::duration<double>(deadline - current));
            continue;
        }
        const TimerId id = first->first.second;
        auto fire = std::move(first->second);
        timers_.erase(first);
        deadlines_.erase(id);
        firing_ = id;
        lock.unlock();
        fire();
        lock.lock();
        firing_ = 0;
        changed_.notify_all();
    }
}

}  // namespace clikora::platform
