#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace clikora::platform {

// A handle on delayed work: cancelling it before it runs keeps it from running. Copies share
// one state; an empty handle cancels nothing.
class WorkItem {
public:
    WorkItem() = default;

    void cancel() const;
    bool isCancelled() const;
    explicit operator bool() const { return state_ != nullptr; }

    // For the executors: wraps `work` so that it does nothing once cancelled.
    static WorkItem make(std::function<void()> work);
    std::function<void()> runner() const;

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::function<void()> work;
        std::function<void()> onCancel;
    };

public:
    // Executors hook their own clean-up (cancelling the clock timer) into cancel().
    void setOnCancel(std::function<void()> onCancel) const;

private:
    std::shared_ptr<State> state_;
};

// A repeating timer. It stops when cancelled or destroyed; it must not outlive the queue or
// run loop that made it.
class RepeatingTimer {
public:
    RepeatingTimer() = default;
    ~RepeatingTimer() { cancel(); }
    RepeatingTimer(RepeatingTimer&&) noexcept = default;
    RepeatingTimer& operator=(RepeatingTimer&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::move(other.cancel_);
        }
        return *this;
    }
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    explicit RepeatingTimer(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

    void cancel() {
        if (cancel_) {
            auto cancel = std::move(cancel_);
            cancel_ = nullptr;
            cancel();
        }
    }
    bool isActive() const { return cancel_ != nullptr; }

private:
    std::function<void()> cancel_;
};

}  // namespace clikora::platform
