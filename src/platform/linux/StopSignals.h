#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace clikora::platform::linux {

// Stop requests of the session (SIGINT, SIGTERM, SIGHUP), taken by a thread of their own from
// construction on, so the program can be stopped at any point, also while it loads. Create it
// first, before any other thread: the signals are blocked in the creating thread and so in every
// thread created after it, and no handler ever runs at an arbitrary point.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A stop has been asked for.
    bool requested() const;
    // `stop` runs once: on the waiting thread when the request arrives, or here, at once, when
    // one has already arrived.
    void onRequest(std::function<void()> stop);

private:
    void wait();

    int signalFd_ = -1;
    int wakeFd_ = -1;
    mutable std::mutex mutex_;
    bool requested_ = false;
    std::function<void()> stop_;
    std::thread waiter_;
};

}  // namespace clikora::platform::linux
