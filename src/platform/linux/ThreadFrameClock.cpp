#include "platform/linux/ThreadFrameClock.h"

#include <system_error>

namespace clikora::platform::linux {

ThreadFrameClock::ThreadFrameClock(Clock& clock, double framesPerSecond)
    : clock_(clock),
      period_(framesPerSecond > 0 ? 1.0 / framesPerSecond : 1.0 / defaultFramesPerSecond) {}

ThreadFrameClock::~ThreadFrameClock() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        running_ = false;
        ++run_;
    }
    changed_.notify_all();
    if (!thread_.joinable()) return;
    // The last owner may let go inside a frame; the thread then ends by itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void ThreadFrameClock::setFrameCallback(std::function<void()> callback) {
    std::lock_guard guard(mutex_);
    callback_ = std::move(callback);
}

bool ThreadFrameClock::start() {
    std::lock_guard guard(mutex_);
    if (running_) return true;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { threadMain(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    running_ = true;
    ++run_;
    nextDeadline_ = clock_.now() + period_;
    changed_.notify_all();
    return true;
}

void ThreadFrameClock::stop() {
    std::unique_lock lock(mutex_);
    if (running_) {
        running_ = false;
        ++run_;
        changed_.notify_all();
    }
    if (std::this_thread::get_id() != thread_.get_id()) {
        changed_.wait(lock, [&] { return !inFrame_; });
    }
}

bool ThreadFrameClock::isRunning() const {
    std::lock_guard guard(mutex_);
    return running_;
}

void ThreadFrameClock::threadMain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || running_; });
        if (stopping_) return;
        const std::uint64_t run = run_;
        const bool interrupted = clock_.waitFor(lock, changed_, nextDeadline_ - clock_.now(), [&] {
            return stopping_ || !running_ || run_ != run;
        });
        if (interrupted) continue;

        // The next frame is due a period after this one was; frames missed are skipped.
        nextDeadline_ += period_;
        const double now = clock_.now();
        if (nextDeadline_ <= now) nextDeadline_ = now + period_;

        // A copy, so that the callback may stop the clock or be replaced meanwhile.
        auto callback = callback_;
        inFrame_ = true;
        lock.unlock();
        if (callback) callback();
        callback = nullptr;
        lock.lock();
        inFrame_ = false;
        changed_.notify_all();
    }
}

}  // namespace clikora::platform::linux
