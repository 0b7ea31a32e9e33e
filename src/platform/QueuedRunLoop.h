#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/WorkRing.h"

namespace clikora::platform {

// What the thread's own loop and the toolkit's loop share: a queue of posted work, owned by the
// thread that makes the loop, which they differ only in how they wake for.
class QueuedRunLoop : public RunLoop, public ClockParticipant {
public:
    explicit QueuedRunLoop(Clock& clock);
    ~QueuedRunLoop() override;
    QueuedRunLoop(const QueuedRunLoop&) = delete;
    QueuedRunLoop& operator=(const QueuedRunLoop&) = delete;

    void post(std::function<void()> work) final;
    bool isCurrent() const final;
    Clock& clock() const final { return clock_; }

    // On the owning thread: runs what is queued now, without waiting. True when it ran anything.
    bool runPending();

    // ClockParticipant
    bool isSettled() const final;
    bool isOwnedByCurrentThread() const final { return isCurrent(); }
    bool drain() final { return runPending(); }

protected:
    // Called with `mutex_` held, right after work was queued: null when the owner needs no
    // waking, else what wakeOwner() wakes it with (made under the lock, so that the owner sees it
    // made before it takes the lock).
    virtual void* prepareWakeLocked() = 0;
    // Wakes the owner, after the lock is released: woken, it does not run into the lock.
    virtual void wakeOwner(void* wake) = 0;
    // Derived destructors call this first: nothing is posted to them afterwards, and no post is
    // still on its way out when it returns.
    void leaveClock();

    mutable std::mutex mutex_;
    WorkRing work_;

private:
    Clock& clock_;
    std::thread::id owner_;
    bool attached_ = true;
    // Posts between queueing their work and waking the owner: the owner may see the work and
    // start destroying the loop before the wake-up is made.
    std::atomic<int> posting_{0};
};

}  // namespace clikora::platform
