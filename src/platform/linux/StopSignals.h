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
    enum class BeforeHandler {
        // A request is remembered and handed to the handler once there is one.
        remember,
        // A request ends the process at once, as the signal would by default: while the program
        // loads it has nothing to save yet, and a large file must not keep it from stopping.
        endProcess,
    };

    // Also ignores SIGPIPE for the whole process: an output whose reader went away is for its
    // writer to notice (EPIPE), not a reason to die before the final save.
    explicit StopSignals(BeforeHandler beforeHandler = BeforeHandler::remember);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A stop has been asked for.
    bool requested() const;
    // `stop` runs once: on the waiting thread when the request arrives, or here, at once, when
    // one has already arrived. From here on a request no longer ends the process outright.
    void onRequest(std::function<void()> stop);

private:
    void wait();

    const BeforeHandler beforeHandler_;
    int signalFd_ = -1;
    int wakeFd_ = -1;
    mutable std::mutex mutex_;
    bool requested_ = false;
    bool handlerSet_ = false;
    std::function<void()> stop_;
    std::thread waiter_;
};

}  // namespace clikora::platform::linux
