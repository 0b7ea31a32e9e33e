#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Executor.h"
#include "platform/WorkRing.h"

namespace clikora::platform {

// A serial queue on a thread of its own: work runs one item at a time in the order queued.
class SerialQueue final : public Executor, public ClockParticipant {
public:
    SerialQueue(std::string label, Clock& clock);
    // Runs what is already queued, then stops the thread.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void post(std::function<void()> work) override;
    void async(std::function<void()> work) { post(std::move(work)); }
    // Runs `work` on the queue and waits for it. Must not be called on this queue itself.
    void sync(const std::function<void()>& work);
    WorkItem asyncAfter(double delay, std::function<void()> work) {
        return postAfter(delay, std::move(work));
    }

    bool isCurrent() const override;
    Clock& clock() const override { return clock_; }

    // The queue whose work the calling thread is running, if any.
    static SerialQueue* current();

    // ClockParticipant
    bool isSettled() const override;
    // Set by a virtual clock while this queue's work waits for it.
    void setWaitingOnClock(bool waiting);

private:
    void threadMain();

    std::string label_;
    Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    WorkRing work_;
    bool running_ = false;
    bool waitingOnClock_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace clikora::platform
