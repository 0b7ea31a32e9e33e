#include "platform/linux/ThreadFrameClock.h"

#include <system_error>

namespace clikora::platform::linux {

ThreadFrameClock::ThreadFrameClock(Clock& clock, double framesPerSecond)
    : clock_(clock),
      period_(framesPerSecond > 0 ? 1.0 / framesPerSecond : 1.0 / defaultFramesPerSecond) {
    clock_.attach(this);
}

ThreadFrameClock::~ThreadFrameClock() {
    std::optional<Clock::TimerId> timer;
    {
        std::lock_guard guard(mutex_);
        timer = halt();
        stopping_ = true;
    }
    changed_.notify_all();
    if (timer) clock_.cancel(*timer);
    if (thread_.joinable()) {
        // The last owner may let go inside a frame; the thread then ends by itself.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    clock_.detach(this);
}

void ThreadFrameClock::setFrameCallback(std::function<void()> callback) {
    auto shared =
        callback ? std::make_shared<const std::function<void()>>(std::move(callback)) : nullptr;
    std::lock_guard guard(mutex_);
    callback_ = std::move(shared);
}

bool ThreadFrameClock::start() {
    {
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
    }
    changed_.notify_all();
    clock_.participantChanged();
    return true;
}

std::optional<Clock::TimerId> ThreadFrameClock::halt() {
    running_ = false;
    ++run_;
    arming_ = waiting_ = due_ = false;
    auto timer = timer_;
    timer_.reset();
    return timer;
}

void ThreadFrameClock::stop() {
    std::optional<Clock::TimerId> timer;
    {
        std::unique_lock lock(mutex_);
        if (running_) timer = halt();
        changed_.notify_all();
        if (std::this_thread::get_id() != thread_.get_id()) {
            changed_.wait(lock, [&] { return !inFrame_; });
        }
    }
    // Without the lock: a firing timer takes it, and cancelling waits for that timer.
    if (timer) clock_.cancel(*timer);
    clock_.participantChanged();
}

bool ThreadFrameClock::isRunning() const {
    std::lock_guard guard(mutex_);
    return running_;
}

bool ThreadFrameClock::isSettled() const {
    std::lock_guard guard(mutex_);
    if (inFrame_) return false;
    return !running_ || (waiting_ && !due_);
}

void ThreadFrameClock::deadlineReached(std::uint64_t run) {
    // On the timer's thread: once the lock is released a stop may return and the frame clock
    // go, so nothing of it is touched after that. The clock outlives it.
    Clock& clock = clock_;
    {
        std::lock_guard guard(mutex_);
        if (run != run_ || !running_) return;
        due_ = true;
        waiting_ = false;
        timer_.reset();
        changed_.notify_all();
    }
    clock.participantChanged();
}

void ThreadFrameClock::threadMain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock,
                      [&] { return stopping_ || due_ || (running_ && !arming_ && !waiting_); });
        if (stopping_) return;

        if (!due_) {
            // Set the timer of the next frame, outside the lock: a virtual clock may fire it
            // from inside schedule's caller's advance, and firing takes the lock.
            arming_ = true;
            const std::uint64_t run = run_;
            const double deadline = nextDeadline_;
            lock.unlock();
            const Clock::TimerId id =
                clock_.schedule(deadline, [this, run] { deadlineReached(run); });
            lock.lock();
            if (run_ != run) {
                lock.unlock();
                clock_.cancel(id);
                lock.lock();
                continue;
            }
            arming_ = false;
            if (!due_) {
                waiting_ = true;
                timer_ = id;
            }
            lock.unlock();
            clock_.participantChanged();
            lock.lock();
            continue;
        }

        due_ = false;
        nextDeadline_ += period_;
        const double now = clock_.now();
        if (nextDeadline_ <= now) nextDeadline_ = now + period_;

        // A copy, so that the callback may stop the clock or be replaced meanwhile.
        auto callback = callback_;
        inFrame_ = true;
        lock.unlock();
        if (callback) (*callback)();
        callback = nullptr;
        lock.lock();
        inFrame_ = false;
        changed_.notify_all();
        lock.unlock();
        clock_.participantChanged();
        lock.lock();
    }
}

}  // namespace clikora::platform::linux
