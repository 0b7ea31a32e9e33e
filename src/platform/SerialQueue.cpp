#include "platform/SerialQueue.h"

#include <cassert>
#include <memory>

namespace clikora::platform {

namespace {
thread_local SerialQueue* tCurrentQueue = nullptr;
}

SerialQueue::SerialQueue(std::string label, Clock& clock)
    : label_(std::move(label)), clock_(clock) {
    clock_.attach(this);
    thread_ = std::thread([this] { threadMain(); });
}

SerialQueue::~SerialQueue() {
    retire();
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    clock_.detach(this);
}

SerialQueue* SerialQueue::current() {
    return tCurrentQueue;
}

bool SerialQueue::isCurrent() const {
    return tCurrentQueue == this;
}

void SerialQueue::post(std::function<void()> work) {
    // Nothing of the queue is touched once the lock is released: the work may run at once and
    // let its owner destroy the queue. The clock outlives it.
    Clock& clock = clock_;
    {
        std::lock_guard guard(mutex_);
        work_.push(std::move(work));
        wake_.notify_one();
    }
    clock.participantChanged();
}

void SerialQueue::sync(const std::function<void()>& work) {
    assert(!isCurrent() && "sync onto the current queue would wait for itself");
    // Shared with the queue: the caller returns as soon as it sees `done`, possibly before the
    // queue has finished notifying.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto handoff = std::make_shared<Handoff>();
    post([&work, handoff] {
        work();
        std::lock_guard guard(handoff->mutex);
        handoff->done = true;
        handoff->changed.notify_all();
    });
    std::unique_lock lock(handoff->mutex);
    handoff->changed.wait(lock, [&] { return handoff->done; });
}

bool SerialQueue::isSettled() const {
    std::lock_guard guard(mutex_);
    if (waitingOnClock_) return true;
    return work_.empty() && !running_;
}

void SerialQueue::setWaitingOnClock(bool waiting) {
    {
        std::lock_guard guard(mutex_);
        waitingOnClock_ = waiting;
    }
    clock_.participantChanged();
}

void SerialQueue::threadMain() {
    tCurrentQueue = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !work_.empty(); });
        if (work_.empty()) break;  // stopping, and everything queued has run
        auto work = work_.pop();
        running_ = true;
        lock.unlock();
        work();
        work = nullptr;  // release captures on the queue, before it counts as idle
        lock.lock();
        running_ = false;
        lock.unlock();
        clock_.participantChanged();
        lock.lock();
    }
}

}  // namespace clikora::platform
