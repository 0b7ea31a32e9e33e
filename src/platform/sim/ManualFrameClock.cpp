#include "platform/sim/ManualFrameClock.h"

namespace clikora::platform::sim {

void ManualFrameClock::setFrameCallback(std::function<void()> callback) {
    std::lock_guard guard(mutex_);
    callback_ = std::move(callback);
}

bool ManualFrameClock::start() {
    std::lock_guard guard(mutex_);
    if (running_) return true;
    if (startFails_) return false;
    running_ = true;
    ++starts_;
    return true;
}

void ManualFrameClock::stop() {
    std::unique_lock lock(mutex_);
    if (running_) ++stops_;
    running_ = false;
    // Same promise as a real clock: once stop returns to another thread, no frame is running.
    if (framesInProgress_ > 0 && frameThread_ != std::this_thread::get_id()) {
        frameEnded_.wait(lock, [&] { return framesInProgress_ == 0; });
    }
}

bool ManualFrameClock::isRunning() const {
    std::lock_guard guard(mutex_);
    return running_;
}

bool ManualFrameClock::tick() {
    std::function<void()> callback;
    {
        std::lock_guard guard(mutex_);
        if (!running_) return false;
        callback = callback_;
        ++framesInProgress_;
        frameThread_ = std::this_thread::get_id();
    }
    if (callback) callback();
    // Notified under the lock: a stop waiting on another thread may return, and the clock go,
    // as soon as the lock is released.
    std::lock_guard guard(mutex_);
    --framesInProgress_;
    if (framesInProgress_ == 0) frameThread_ = {};
    frameEnded_.notify_all();
    return true;
}

void ManualFrameClock::setStartFails(bool fails) {
    std::lock_guard guard(mutex_);
    startFails_ = fails;
}

int ManualFrameClock::startCount() const {
    std::lock_guard guard(mutex_);
    return starts_;
}

int ManualFrameClock::stopCount() const {
    std::lock_guard guard(mutex_);
    return stops_;
}

}  // namespace clikora::platform::sim
