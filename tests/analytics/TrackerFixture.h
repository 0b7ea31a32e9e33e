#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analytics/LoopbackServer.h"
#include "analytics/PostHogTracker.h"
#include "platform/StackTrace.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::testing {

// The real HTTP client, keeping the requests started and counting the answers handed on, so
// that a test knows when an answer has reached the tracker and how many were awaited at once.
class ObservedHttpClient final : public platform::HttpClient {
public:
    void post(platform::HttpRequest request, platform::Executor* queue,
              Completion completion) override {
        {
            std::lock_guard guard(mutex_);
            requests_.push_back(request);
            mostInFlight_ = std::max(mostInFlight_, requests_.size() - ended_);
        }
        inner_.post(std::move(request), queue,
                    [this, completion = std::move(completion)](const platform::HttpResponse& r) {
                        // Ended before the tracker hears of it, which may start the next one;
                        // completed once the tracker's queue has the answer.
                        {
                            std::lock_guard guard(mutex_);
                            ++ended_;
                        }
                        if (completion) completion(r);
                        // Under the lock: the waiting test may end, and this client go, at once.
                        std::lock_guard guard(mutex_);
                        ++completed_;
                        changed_.notify_all();
                    });
    }
    bool canParseUrl(std::string_view text) const override { return inner_.canParseUrl(text); }

    std::size_t started() const {
        std::lock_guard guard(mutex_);
        return requests_.size();
    }
    std::vector<platform::HttpRequest> requests() const {
        std::lock_guard guard(mutex_);
        return requests_;
    }
    std::size_t mostInFlight() const {
        std::lock_guard guard(mutex_);
        return mostInFlight_;
    }
    // Real time: answers come from the network.
    bool waitForCompleted(std::size_t count, double seconds = 10.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return completed_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::HttpRequest> requests_;
    std::size_t ended_ = 0;
    std::size_t completed_ = 0;
    std::size_t mostInFlight_ = 0;
    // Last, so that the requests it ends when it goes still find the counters.
    platform::linux::CurlHttpClient inner_;
};

// Stack lines set by the test, in the layout "<number> <image> <address> <symbol...>", and the
// uncaught-exception hook as the tracker installs it, raised by the test.
class FakeStackTrace final : public platform::StackTrace {
public:
    std::vector<std::string> currentStackLines() const override {
        std::function<void()> during;
        std::vector<std::string> lines;
        {
            std::lock_guard guard(mutex_);
            during = whileTakingLines_;
            lines = lines_;
        }
        if (during) during();
        return lines;
    }
    std::optional<platform::StackLineParts> parseLine(std::string_view) const override {
        return std::nullopt;
    }
    void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) override {
        std::lock_guard guard(mutex_);
        handler_ = std::move(handler);
        ++installations_;
    }

    void setLines(std::vector<std::string> lines) {
        std::lock_guard guard(mutex_);
        lines_ = std::move(lines);
    }
    // Runs `work` on the thread that takes the stack lines, while it takes them.
    void setWhileTakingLines(std::function<void()> work) {
        std::lock_guard guard(mutex_);
        whileTakingLines_ = std::move(work);
    }
    int installations() const {
        std::lock_guard guard(mutex_);
        return installations_;
    }
    // What the platform does when an exception escapes on the calling thread.
    void raise(const platform::UncaughtException& exception) const {
        UncaughtExceptionHandler handler;
        {
            std::lock_guard guard(mutex_);
            handler = handler_;
        }
        if (handler) handler(exception);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::function<void()> whileTakingLines_;
    UncaughtExceptionHandler handler_;
    int installations_ = 0;
};

inline constexpr const char* kToken = "phc_loopback_token_9f3a";

// A tracker configured for a loopback server, with its world.
class TrackerTest : public ::testing::Test {
protected:
    TrackerTest() {
        bundle.setInfo("PostHogProjectToken", kToken);
        bundle.setInfo("PostHogHost", server.baseUrl());
        bundle.setInfo("PostHogProjectID", "4242");
        bundle.setInfo("CFBundleShortVersionString", "2.1");
        bundle.setInfo("CFBundleVersion", "57");
        bundle.setOperatingSystemVersion("Debian GNU/Linux 12 (bookworm) 6.1.0");
        tracker = makeTracker();
    }
    ~TrackerTest() override {
        PostHogTracker::setShared(nullptr);
        tracker.reset();
    }

    std::unique_ptr<PostHogTracker> makeTracker(PostHogTracker::RequestTimeouts timeouts = {}) {
        return std::make_unique<PostHogTracker>(clock, defaults, bundle, http, stackTrace,
                                                timeouts);
    }

    // The "batch" of the n-th request (counted from 1), once it has arrived.
    nlohmann::json batch(std::size_t n) {
        if (!server.waitForRequests(n)) {
            ADD_FAILURE() << "request " << n << " did not arrive";
            return nlohmann::json::array();
        }
        return server.requests()[n - 1].json()["batch"];
    }

    static std::vector<std::string> eventNames(const nlohmann::json& batch) {
        std::vector<std::string> names;
        for (const auto& element : batch) names.push_back(element.value("event", ""));
        return names;
    }

    static std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
        std::vector<std::string> names;
        for (int i = from; i < to; ++i) names.push_back(prefix + std::to_string(i));
        return names;
    }

    void captureAll(const std::vector<std::string>& names) {
        for (const auto& name : names) tracker->capture(name);
    }

    // setup() and its request, answered and handled.
    void startUp() {
        tracker->setup();
        ASSERT_TRUE(server.waitForRequests(1));
        settleAnswers();
    }

    // Lets the answers of every request started so far reach the tracker.
    void settleAnswers() {
        clock.settle();
        ASSERT_TRUE(http.waitForCompleted(http.started()));
        clock.settle();
    }

    LoopbackServer server;
    platform::sim::VirtualClock clock;
    platform::sim::MemoryUserDefaults defaults;
    platform::sim::MemoryBundle bundle;
    ObservedHttpClient http;
    FakeStackTrace stackTrace;
    std::unique_ptr<PostHogTracker> tracker;
};

}  // namespace clikora::testing
