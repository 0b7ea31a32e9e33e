#include "platform/SystemClock.h"

#include <chrono>
#include <utility>

namespace clikora::platform {

namespace {
using Steady = std::chrono::steady_clock;

double steadySeconds() {
    return std::chrono::duration<double>(Steady::now().time_since_epoch()).count();
}

template <class Map, class Mapped>
void insertReusing(Map& map, std::vector<typename Map::node_type>& spare,
                   const typename Map::key_type& key, Mapped&& mapped) {
    if (spare.empty()) {
        map.emplace(key, std::forward<Mapped>(mapped));
        return;
    }
    auto node = std::move(spare.back());
    spare.pop_back();
    node.key() = key;
    node.mapped() = std::forward<Mapped>(mapped);
    map.insert(std::move(node));
}

template <class Node>
void keepSpare(std::vector<Node>& spare, Node node, std::size_t limit) {
    if (node && spare.size() < limit) spare.push_back(std::move(node));
}
}  // namespace

SystemClock::SystemClock() {
    spareTimers_.reserve(kSpareNodes);
    spareDeadlines_.reserve(kSpareNodes);
}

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
    insertReusing(timers_, spareTimers_, std::make_pair(deadline, id), std::move(fire));
    insertReusing(deadlines_, spareDeadlines_, id, deadline);
    changed_.notify_all();
    return id;
}

void SystemClock::cancel(TimerId id) {
    std::unique_lock lock(mutex_);
    if (auto it = deadlines_.find(id); it != deadlines_.end()) {
        auto timer = timers_.extract({it->second, id});
        if (timer) timer.mapped() = nullptr;
        keepSpare(spareTimers_, std::move(timer), kSpareNodes);
        keepSpare(spareDeadlines_, deadlines_.extract(it), kSpareNodes);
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
        auto timer = timers_.extract(first);
        auto fire = std::exchange(timer.mapped(), nullptr);
        keepSpare(spareTimers_, std::move(timer), kSpareNodes);
        keepSpare(spareDeadlines_, deadlines_.extract(id), kSpareNodes);
        firing_ = id;
        lock.unlock();
        fire();
        lock.lock();
        firing_ = 0;
        changed_.notify_all();
    }
}

}  // namespace clikora::platform
