#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/RawEnum.h"

namespace clikora {

// Event properties: a JSON object of text, integers, floats, Booleans, lists and maps.
using AnalyticsProperties = nlohmann::json;

enum class PostHogExceptionLevel { error, warning, fatal };

constexpr auto rawTable(PostHogExceptionLevel) {
    return RawTable<PostHogExceptionLevel, 3>{{
        {PostHogExceptionLevel::error, "error"},
        {PostHogExceptionLevel::warning, "warning"},
        {PostHogExceptionLevel::fatal, "fatal"},
    }};
}

// An error value to report: the name of its type, its own user-facing description if it has
// one, and the general description every error has.
struct ReportedError {
    std::string typeName;
    std::optional<std::string> errorDescription;
    std::string localizedDescription;
};

// What the rest of the system sends to analytics. PostHogTracker is the real client; tests use
// a recording one. Every operation returns at once.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    virtual void capture(const std::string& event,
                         AnalyticsProperties properties = AnalyticsProperties::object()) = 0;
    virtual void screen(const std::string& name,
                        AnalyticsProperties properties = AnalyticsProperties::object()) = 0;
    virtual void setAnalyticsEnabled(bool enabled) = 0;
    virtual void captureException(const ReportedError& error,
                                  AnalyticsProperties properties = AnalyticsProperties::object(),
                                  PostHogExceptionLevel level = PostHogExceptionLevel::error,
                                  bool handled = true) = 0;
    virtual void captureException(const std::string& type, const std::string& value,
                                  AnalyticsProperties properties = AnalyticsProperties::object(),
                                  PostHogExceptionLevel level = PostHogExceptionLevel::error,
                                  bool handled = true, bool includeStackTrace = true) = 0;
};

}  // namespace clikora
