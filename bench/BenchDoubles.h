#pragma once

// Stand-ins the benchmarks share: a clock that moves only when a benchmark moves it, and a
// console, an analytics client and input interception that discard what they get.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "analytics/AnalyticsClient.h"
#include "input/InputInterception.h"
#include "platform/Clock.h"
#include "platform/Console.h"

namespace clikora::bench {

class HandClock final : public platform::Clock {
public:
    double now() const override { return wall - 1'780'000'000.0; }
    double wallSeconds() const override { return wall; }
    TimerId schedule(double, std::function<void()>) override { return 0; }
    void cancel(TimerId) override {}
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double timeout,
                 const std::function<bool()>& pred) override {
        return cv.wait_for(lock, std::chrono::duration<double>(timeout), pred);
    }

    double wall = 1'780'000'000.0;
};

class NullConsole final : public platform::Console {
public:
    void print(std::string_view) override {}
};

class NullAnalytics final : public AnalyticsClient {
public:
    void capture(const std::string&, AnalyticsProperties) override {}
    void screen(const std::string&, AnalyticsProperties) override {}
    void setAnalyticsEnabled(bool) override {}
    void captureException(const ReportedError&, AnalyticsProperties, PostHogExceptionLevel,
                          bool) override {}
    void captureException(const std::string&, const std::string&, AnalyticsProperties,
                          PostHogExceptionLevel, bool, bool) override {}
};

class NullInterception final : public InputInterception {
public:
    void start(const InputConfiguration&) override {}
    void stop() override {}
    void startDetection(DetectionCallback) override {}
    void stopDetection() override {}
    void setActivityHandler(ActivityHandler) override {}
};

}  // namespace clikora::bench
