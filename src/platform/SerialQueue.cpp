#include "platform/SerialQueue.h"

#include <cassert>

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
    {
        std::lock_guard guard(mutex_);
        work_.push(std::move(work));
    }
    wake_.notify_one();
    clock_.participantChanged();
}

void SerialQueue::sync(const std::function<void()>& work) {
    assert(!isCurrent() && "sync onto the current queue would wait for itself");
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    post([&] {
        work();
        {
            std::lock_guard guard(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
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
