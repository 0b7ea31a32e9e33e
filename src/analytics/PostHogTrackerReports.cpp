// Exception reports of PostHogTracker: error values, described failures and uncaught exceptions.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "analytics/PostHogTracker.h"
#include "platform/SerialQueue.h"
#include "platform/StackTrace.h"
#include "settings/Config.h"
#include "support/Text.h"

namespace clikora {

namespace {

bool containsIgnoringAsciiCase(std::string_view text, std::string_view part) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The application's own images: on this platform the executable is "clikora", so the name is
// matched without regard to ASCII case.
bool isApplicationImage(std::string_view image) {
    return containsIgnoringAsciiCase(image, Config::appName) ||
           image.find(Config::bundleIdentifier) != std::string_view::npos;
}

// --- Paths ------------------------------------------------------------------------------------
// Folders name the user (a home folder, a mount point), so no path leaves in a report. A path is
// a word that starts with "/", "~", "./" or "../" and goes on past a slash; words end at white
// space, quotes, brackets and the separators , ; : =.

constexpr std::string_view kPathPlaceholder = "<path>";

bool endsWord(char c) {
    return std::string_view(" \t\r\n\v\f\"'`()[]{}<>,;:=").find(c) != std::string_view::npos;
}

bool isPath(std::string_view word) {
    if (word.size() < 2 || word.find('/') == std::string_view::npos) return false;
    return word.front() == '/' || word.front() == '~' || word.starts_with("./") ||
           word.starts_with("../");
}

std::string withoutPaths(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (endsWord(text[i])) {
            result += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !endsWord(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        result += isPath(word) ? kPathPlaceholder : word;
        i = end;
    }
    return result;
}

// An image given as a path is named by its file name alone.
std::string imageName(std::string_view image) {
    const auto slash = image.rfind('/');
    if (slash == std::string_view::npos) return std::string(image);
    return slash + 1 < image.size() ? std::string(image.substr(slash + 1)) : "unknown";
}

AnalyticsProperties frame(std::string_view filename, std::string_view function, bool inApp) {
    AnalyticsProperties result = AnalyticsProperties::object();
    result["filename"] = imageName(filename);
    result["function"] = withoutPaths(function);
    result["in_app"] = inApp;
    result["platform"] = "cocoa";
    return result;
}

}  // namespace

std::string PostHogTracker::truncated(std::string_view text) {
    return std::string(text.substr(0, userPerceivedPrefixLength(text, maxExceptionValueLength)));
}

std::string PostHogTracker::exceptionValue(const ReportedError& error) {
    if (error.errorDescription && !error.errorDescription->empty()) {
        return truncated(*error.errorDescription);
    }
    return truncated(error.localizedDescription);
}

AnalyticsProperties PostHogTracker::parseStackSymbol(std::string_view line) const {
    const std::string text = trimmed(line);
    if (auto parts = stackTrace_.parseLine(text)) {
        if (parts->image.empty()) return frame("unknown", parts->symbol, false);
        return frame(parts->image, parts->symbol, isApplicationImage(parts->image));
    }

    std::vector<std::string_view> pieces;
    const std::string_view view(text);
    for (std::size_t start = 0; start < view.size();) {
        const auto end = std::min(view.find(' ', start), view.size());
        if (end > start) pieces.push_back(view.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() < 4) return frame("unknown", text, false);
    std::string function(pieces[3]);
    for (std::size_t i = 4; i < pieces.size(); ++i) {
        function += ' ';
        function += pieces[i];
    }
    return frame(pieces[1], function, isApplicationImage(pieces[1]));
}

void PostHogTracker::captureException(const ReportedError& error, AnalyticsProperties properties,
                                      PostHogExceptionLevel level, bool handled) {
    captureException(error.typeName, exceptionValue(error), std::move(properties), level, handled,
                     true);
}

void PostHogTracker::captureException(const std::string& type, const std::string& value,
                                      AnalyticsProperties properties, PostHogExceptionLevel level,
                                      bool handled, bool includeStackTrace) {
    queue_->async(
        [this, type, value, properties = std::move(properties), level, handled, includeStackTrace] {
            if (isSetup_) {
                enqueueException(type, value, properties, level, handled, includeStackTrace);
            }
        });
}

void PostHogTracker::captureUncaughtException(const platform::UncaughtException& exception,
                                              AnalyticsProperties properties) {
    std::vector<AnalyticsProperties> frames;
    frames.reserve(exception.stackLines.size());
    for (const auto& line : exception.stackLines) frames.push_back(parseStackSymbol(line));
    // A failure on the queue itself cannot wait for the queue: it goes unreported.
    if (queue_->isCurrent()) return;
    queue_->sync([&] {
        if (!isSetup_) return;
        const std::string value =
            truncated(exception.reason ? *exception.reason : std::string("Uncaught exception"));
        std::reverse(frames.begin(), frames.end());
        enqueueException(exception.typeName, value, properties, PostHogExceptionLevel::fatal, false,
                         true, std::move(frames));
        sendPendingEvents(true, sendTimeout);
    });
}

void PostHogTracker::enqueueException(const std::string& type, const std::string& value,
                                      const AnalyticsProperties& properties,
                                      PostHogExceptionLevel level, bool handled,
                                      bool includeStackTrace,
                                      std::optional<std::vector<AnalyticsProperties>> stackFrames) {
    AnalyticsProperties mechanism = AnalyticsProperties::object();
    mechanism["type"] = "generic";
    mechanism["handled"] = handled;
    AnalyticsProperties record = AnalyticsProperties::object();
    record["type"] = type;
    record["value"] = withoutPaths(value);
    record["mechanism"] = std::move(mechanism);

    std::vector<AnalyticsProperties> frames;
    if (stackFrames) {
        frames = std::move(*stackFrames);
    } else if (includeStackTrace) {
        frames = buildStackTraceFrames(3);
    }
    if (!frames.empty()) {
        AnalyticsProperties stacktrace = AnalyticsProperties::object();
        stacktrace["type"] = "raw";
        stacktrace["frames"] = std::move(frames);
        record["stacktrace"] = std::move(stacktrace);
    }

    AnalyticsProperties merged = mergedProperties(properties);
    AnalyticsProperties list = AnalyticsProperties::array();
    list.push_back(std::move(record));
    merged["$exception_list"] = std::move(list);
    merged["$exception_level"] = std::string(rawValue(level));
    enqueue("$exception", std::move(merged));
}

std::vector<AnalyticsProperties> PostHogTracker::buildStackTraceFrames(
    std::size_t skipFrames) const {
    const std::vector<std::string> lines = stackTrace_.currentStackLines();
    if (lines.size() <= skipFrames) return {};
    std::vector<AnalyticsProperties> frames;
    frames.reserve(lines.size() - skipFrames);
    for (auto line = lines.rbegin(); line != lines.rend() - static_cast<std::ptrdiff_t>(skipFrames);
         ++line) {
        frames.push_back(parseStackSymbol(*line));
    }
    return frames;
}

}  // namespace clikora
