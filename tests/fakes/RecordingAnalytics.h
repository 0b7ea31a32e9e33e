#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "analytics/AnalyticsClient.h"

namespace clikora::testing {

// Records what is sent to analytics; thread-safe.
class RecordingAnalytics final : public AnalyticsClient {
public:
    struct Event {
        std::string name;
        AnalyticsProperties properties;
    };
    struct Exception {
        std::string type;
        std::string value;
        AnalyticsProperties properties;
        PostHogExceptionLevel level;
        bool handled;
    };

    void capture(const std::string& event, AnalyticsProperties properties) override {
        std::lock_guard guard(mutex_);
        events_.push_back({event, std::move(properties)});
    }
    void screen(const std::string& name, AnalyticsProperties properties) override {
        properties["$screen_name"] = name;
        capture("$screen", std::move(properties));
    }
    void setAnalyticsEnabled(bool enabled) override {
        std::lock_guard guard(mutex_);
        enabledCalls_.push_back(enabled);
    }
    void captureException(const ReportedError& error, AnalyticsProperties properties,
                          PostHogExceptionLevel level, bool handled) override {
        std::lock_guard guard(mutex_);
        exceptions_.push_back({error.typeName,
                               error.errorDescription.value_or(error.localizedDescription),
                               std::move(properties), level, handled});
    }
    void captureException(const std::string& type, const std::string& value,
                          AnalyticsProperties properties, PostHogExceptionLevel level, bool handled,
                          bool /*includeStackTrace*/) override {
        std::lock_guard guard(mutex_);
        exceptions_.push_back({type, value, std::move(properties), level, handled});
    }

    std::vector<Event> events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }
    std::vector<std::string> eventNames() const {
        std::lock_guard guard(mutex_);
        std::vector<std::string> names;
        for (const auto& e : events_) names.push_back(e.name);
        return names;
    }
    std::vector<Exception> exceptions() const {
        std::lock_guard guard(mutex_);
        return exceptions_;
    }
    std::vector<bool> enabledCalls() const {
        std::lock_guard guard(mutex_);
        return enabledCalls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<Exception> exceptions_;
    std::vector<bool> enabledCalls_;
};

}  // namespace clikora::testing
