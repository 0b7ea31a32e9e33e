#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace clikora::platform {

// Seconds between 1 January 1970 and 1 January 2001, the epoch of "absolute" time.
inline constexpr double kAbsoluteTimeOffsetFrom1970 = 978307200.0;

// Something that runs work handed to it by timers: serial queues and run loops. A virtual
// clock asks its participants whether they have settled after each step of time.
class ClockParticipant {
public:
    virtual ~ClockParticipant() = default;
    // True when nothing is queued or running, or when the running work waits on the clock.
    virtual bool isSettled() const = 0;
    // True for a run loop of the calling thread, which a virtual clock drains itself.
    virtual bool isOwnedByCurrentThread() const { return false; }
    // Runs what is queued now; called only by the owning thread. True when it ran anything.
    virtual bool drain() { return false; }
};

// Every "now", every delay and every timed wait of the program goes through a clock, so that
// tests can drive time with a virtual clock instead of sleeping.
class Clock {
public:
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    // Monotonic seconds from an arbitrary origin; timer deadlines use this scale.
    virtual double now() const = 0;
    // Wall-clock seconds since 1 January 1970.
    virtual double wallSeconds() const = 0;
    // Seconds since 1 January 2001.
    double absoluteSeconds() const { return wallSeconds() - kAbsoluteTimeOffsetFrom1970; }

    // Calls `fire` once `now()` reaches `deadline`. `fire` must be quick and must not block:
    // it only hands work to a queue or run loop. It runs on a timer thread (or, for a
    // virtual clock, inside `advance`).
    virtual TimerId schedule(double deadline, std::function<void()> fire) = 0;
    // After cancel returns, `fire` of that timer does not start.
    virtual void cancel(TimerId id) = 0;

    // Waits on `cv` (with `lock` held on entry and exit) until `pred` holds or `timeout`
    // seconds of this clock have passed. Returns the last value of `pred`. Notifiers of `cv`
    // must change the state that `pred` reads under the same mutex.
    virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         double timeout, const std::function<bool()>& pred) = 0;

    // Blocks the calling thread for `seconds` of this clock.
    void sleepFor(double seconds);

    // Queues and run loops make themselves known so that a virtual clock can wait for them.
    virtual void attach(ClockParticipant*) {}
    virtual void detach(ClockParticipant*) {}
    // Participants call this whenever their state changes (work queued, started, finished).
    virtual void participantChanged() {}
};

}  // namespace clikora::platform
