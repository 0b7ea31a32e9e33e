#include "platform/sim/VirtualClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/SerialQueue.h"

namespace clikora::platform::sim {

// A timed wait's deadline. The firing side locks the waiter's own mutex before notifying, so a
// waiter that has just checked the time cannot miss the wake-up; `active` (under
// `entryMutex`) keeps the firing side away from a waiter that has already returned.
struct VirtualClock::Waiter {
    std::mutex entryMutex;
    bool active = true;
    bool expired = false;
    std::mutex* userMutex = nullptr;
    std::condition_variable* cv = nullptr;
    const std::function<bool()>* pred = nullptr;
    SerialQueue* queue = nullptr;
};

VirtualClock::VirtualClock(double wallAtStart) : wallOffset_(wallAtStart) {}

VirtualClock::~VirtualClock() = default;

double VirtualClock::now() const {
    return now_.load();
}

double VirtualClock::wallSeconds() const {
    return wallOffset_.load() + now_.load();
}

void VirtualClock::shiftWallClock(double seconds) {
    wallOffset_.store(wallOffset_.load() + seconds);
}

Clock::TimerId VirtualClock::schedule(double deadline, std::function<void()> fire) {
    std::lock_guard guard(mutex_);
    const TimerId id = nextId_++;
    timers_.emplace(std::make_pair(deadline, id), std::move(fire));
    deadlines_.emplace(id, deadline);
    return id;
}

void VirtualClock::cancel(TimerId id) {
    std::lock_guard guard(mutex_);
    if (auto it = deadlines_.find(id); it != deadlines_.end()) {
        timers_.erase({it->second, id});
        deadlines_.erase(it);
    }
}

std::size_t VirtualClock::pendingTimerCount() const {
    std::lock_guard guard(mutex_);
    return timers_.size();
}

bool VirtualClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           double timeout, const std::function<bool()>& pred) {
    if (pred()) return true;
    if (!(timeout > 0)) return false;

    auto waiter = std::make_shared<Waiter>();
    waiter->userMutex = lock.mutex();
    waiter->cv = &cv;
    waiter->pred = &pred;
    waiter->queue = SerialQueue::current();
    // The firing side takes the waiter's lock and then the caller's mutex, so the caller's
    // mutex is never held while the waiter's lock is taken.
    lock.unlock();
    const TimerId timer = schedule(now() + timeout, [waiter] {
        std::lock_guard entry(waiter->entryMutex);
        if (!waiter->active) return;
        std::lock_guard user(*waiter->userMutex);
        waiter->expired = true;
        // Mark the queue busy before it wakes, so that the settling after this step waits
        // for what the woken work does next.
        if (waiter->queue) waiter->queue->setWaitingOnClock(false);
        waiter->cv->notify_all();
    });
    if (waiter->queue) {
        std::lock_guard guard(waitersMutex_);
        waiters_.insert(waiter.get());
    }
    lock.lock();

    auto* queue = waiter->queue;
    if (queue) queue->setWaitingOnClock(true);
    bool satisfied = pred();
    while (!satisfied && !waiter->expired) {
        cv.wait(lock);
        satisfied = pred();
    }
    if (queue) queue->setWaitingOnClock(false);

    lock.unlock();
    cancel(timer);
    if (queue) {
        std::lock_guard guard(waitersMutex_);
        waiters_.erase(waiter.get());
    }
    {
        std::lock_guard entry(waiter->entryMutex);
        waiter->active = false;
    }
    lock.lock();
    return pred();
}

void VirtualClock::attach(ClockParticipant* participant) {
    std::lock_guard guard(mutex_);
    participants_.insert(participant);
}

void VirtualClock::detach(ClockParticipant* participant) {
    {
        std::lock_guard guard(mutex_);
        participants_.erase(participant);
    }
    participantChanged();
}

void VirtualClock::participantChanged() {
    {
        std::lock_guard guard(settleMutex_);
        ++settleGeneration_;
    }
    settleChanged_.notify_all();
}

VirtualClock::Settledness VirtualClock::settledness() {
    {
        std::lock_guard guard(mutex_);
        for (auto* participant : participants_) {
            if (!participant->isSettled()) return Settledness::busy;
        }
    }
    // Someone made a waiting queue's predicate true (and notifies, or is about to): the queue
    // resumes shortly and flags itself busy then. The predicate is read under the waiter's own
    // mutex, tried without blocking so that no lock order is imposed on the waiter.
    std::lock_guard guard(waitersMutex_);
    for (auto* waiter : waiters_) {
        std::unique_lock user(*waiter->userMutex, std::try_to_lock);
        if (!user.owns_lock()) return Settledness::unsure;
        if ((*waiter->pred)()) return Settledness::busy;
    }
    return Settledness::settled;
}

void VirtualClock::settle() {
    using namespace std::chrono_literals;
    using Steady = std::chrono::steady_clock;
    auto quietSince = Steady::now();
    std::uint64_t lastGeneration;
    {
        std::lock_guard guard(settleMutex_);
        lastGeneration = settleGeneration_;
    }
    for (;;) {
        std::uint64_t generation;
        {
            std::lock_guard guard(settleMutex_);
            generation = settleGeneration_;
        }
        if (generation != lastGeneration) {
            lastGeneration = generation;
            quietSince = Steady::now();
        }
        bool ranSomething = false;
        // Only this thread's own run loop is drained here; it cannot go away while we use it,
        // unlike queues owned by other threads.
        std::vector<ClockParticipant*> owned;
        {
            std::lock_guard guard(mutex_);
            for (auto* participant : participants_) {
                if (participant->isOwnedByCurrentThread()) owned.push_back(participant);
            }
        }
        for (auto* participant : owned) ranSomething = participant->drain() || ranSomething;
        if (ranSomething) continue;
        const Settledness state = settledness();
        if (state == Settledness::settled) {
            // The participants are looked at one after another: work may have moved from one
            // not yet looked at to one already passed (a queue posting to this thread's loop
            // and going idle). Every post changes the generation before its poster can idle.
            std::lock_guard guard(settleMutex_);
            if (settleGeneration_ == generation) return;
            continue;
        }
        std::unique_lock lock(settleMutex_);
        // A guard against a test that waits on a queue which waits on the test: fail loudly
        // rather than hang the suite.
        const auto giveUpAt = quietSince + 30s;
        // A waiter whose mutex is taken gives no signal when it is released: look again soon.
        const auto lookAgainAt = state == Settledness::unsure ? Steady::now() + 1ms : giveUpAt;
        if (!settleChanged_.wait_until(lock, std::min(lookAgainAt, giveUpAt),
                                       [&] { return settleGeneration_ != generation; }) &&
            Steady::now() >= giveUpAt) {
            std::fputs("VirtualClock::settle: queues did not settle within 30 s\n", stderr);
            std::abort();
        }
    }
}

void VirtualClock::advance(double seconds) {
    const double target = now_.load() + (seconds > 0 ? seconds : 0);
    settle();
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard guard(mutex_);
            auto first = timers_.begin();
            if (first == timers_.end() || first->first.first > target) break;
            if (first->first.first > now_.load()) now_.store(first->first.first);
            fire = std::move(first->second);
            deadlines_.erase(first->first.second);
            timers_.erase(first);
        }
        fire();
        settle();
    }
    now_.store(target);
    settle();
}

}  // namespace clikora::platform::sim
