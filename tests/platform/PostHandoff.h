#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Executor.h"

namespace clikora::test {

// For checking that post is done with its executor by the time the work can run, so that the
// owner may destroy the executor then. A thread of its own posts two pieces of work; the first
// holds the executor until the poster is about to post the second, so that the executor often
// finds the second without being woken for it, while the poster is still inside post.
class PostHandoff {
public:
    std::thread postTwice(platform::Executor& target) {
        return std::thread([this, &target] {
            target.post([this] {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return posting_; });
            });
            {
                std::lock_guard guard(mutex_);
                posting_ = true;
                changed_.notify_all();
            }
            target.post([this] {
                std::lock_guard guard(mutex_);
                ran_ = true;
                changed_.notify_all();
            });
        });
    }

    bool hasRun() {
        std::lock_guard guard(mutex_);
        return ran_;
    }
    void waitUntilRun() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ran_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool posting_ = false;
    bool ran_ = false;
};

}  // namespace clikora::test
