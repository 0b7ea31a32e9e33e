#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>

#include "platform/Clock.h"

namespace clikora::platform::sim {

// A clock that moves only when a test moves it. Timers and timed waits fire inside
// `advance`, in deadline order, with `now()` set to each deadline in turn; after every step the
// clock waits until every attached queue has settled and drains the run loop of the calling
// thread, so that a test sees the world exactly as it is at the new time. No test sleeps.
class VirtualClock final : public Clock {
public:
    // Wall-clock time at virtual time 0 (seconds since 1970).
    explicit VirtualClock(double wallAtStart = 1'780'000'000.0);
    ~VirtualClock() override;

    double now() const override;
    double wallSeconds() const override;
    TimerId schedule(double deadline, std::function<void()> fire) override;
    void cancel(TimerId id) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double timeout,
                 const std::function<bool()>& pred) override;
    void attach(ClockParticipant* participant) override;
    void detach(ClockParticipant* participant) override;
    void participantChanged() override;

    // Moves time forward by `seconds`, firing everything that falls due on the way.
    void advance(double seconds);
    // Waits until every attached queue is idle (or waiting on this clock with its predicate
    // still false) and the calling thread's run loop has nothing left to run. The caller must
    // not hold the mutex of a queue's timed wait, here or in `advance`.
    void settle();
    // Moves the wall clock alone (a user setting the system clock); timers are unaffected.
    void shiftWallClock(double seconds);
    // Number of timers (and timed waits) not yet fired.
    std::size_t pendingTimerCount() const;

private:
    struct Waiter;
    enum class Settledness { settled, busy, unsure };

    Settledness settledness();

    std::atomic<double> now_{0};
    std::atomic<double> wallOffset_;

    mutable std::mutex mutex_;
    std::map<std::pair<double, TimerId>, std::function<void()>> timers_;
    std::map<TimerId, double> deadlines_;
    TimerId nextId_ = 1;
    std::set<ClockParticipant*> participants_;
    // Timed waits of queues. A queue in one counts as settled only while its predicate is
    // false: once it holds, the queue is about to resume and settling must wait for it.
    std::mutex waitersMutex_;
    std::set<Waiter*> waiters_;

    std::mutex settleMutex_;
    std::condition_variable settleChanged_;
    std::uint64_t settleGeneration_ = 0;
};

}  // namespace clikora::platform::sim
