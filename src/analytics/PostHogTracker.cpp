#include "analytics/PostHogTracker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/SerialQueue.h"
#include "platform/StackTrace.h"
#include "platform/UserDefaults.h"
#include "settings/Config.h"
#include "support/Numeric.h"
#include "support/Text.h"
#include "support/Uuid.h"

namespace clikora {

namespace {

// UTC, whole seconds, "T" between date and time and a trailing "Z": 2026-03-01T08:15:30Z.
std::string isoTimestamp(double wallSeconds) {
    using namespace std::chrono;
    const sys_seconds moment{seconds{saturatingInt64(std::floor(wallSeconds))}};
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

// What an answer of a request waited for signals.
struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

}  // namespace

// Answers of the network arrive on the HTTP client's thread, possibly after the tracker is gone;
// they reach the tracker only through this, which the tracker clears when it goes.
struct PostHogTracker::Lifetime {
    std::mutex mutex;
    PostHogTracker* tracker = nullptr;

    void post(std::function<void(PostHogTracker&)> work) {
        std::lock_guard guard(mutex);
        if (!tracker) return;
        PostHogTracker* target = tracker;
        target->queue_->async([target, work = std::move(work)] { work(*target); });
    }
};

PostHogTracker::PostHogTracker(platform::Clock& clock, platform::UserDefaults& defaults,
                               const platform::Bundle& bundle, platform::HttpClient& http,
                               platform::StackTrace& stackTrace, RequestTimeouts timeouts)
    : clock_(clock),
      defaults_(defaults),
      bundle_(bundle),
      http_(http),
      stackTrace_(stackTrace),
      timeouts_(timeouts),
      lifetime_(std::make_shared<Lifetime>()),
      queue_(std::make_unique<platform::SerialQueue>(std::string(queueLabel), clock)) {
    lifetime_->tracker = this;
}

PostHogTracker::~PostHogTracker() {
    uninstall();
    {
        std::lock_guard guard(lifetime_->mutex);
        lifetime_->tracker = nullptr;
    }
    // What is queued still runs, and may arm a delayed send; nothing is sent after this.
    queue_->sync([this] {
        flushWorkItem_.cancel();
        flushWorkItem_ = {};
    });
    queue_.reset();
}

void PostHogTracker::setup() {
    auto work = [this] {
        if (!activateIfNeeded()) return;
        enqueueCapture("app_launched",
                       AnalyticsProperties{{"project_id", Config::postHogProjectID(bundle_)}});
        sendPendingEvents();
    };
    // Waiting for the queue from the queue itself would never end.
    if (queue_->isCurrent()) {
        work();
    } else {
        queue_->sync(work);
    }
}

void PostHogTracker::setAnalyticsEnabled(bool enabled) {
    queue_->async([this, enabled] {
        if (!enabled) {
            deactivate();
        } else if (activateIfNeeded()) {
            sendPendingEvents();
        }
    });
}

void PostHogTracker::capture(const std::string& event, AnalyticsProperties properties) {
    queue_->async([this, event, properties = std::move(properties)] {
        if (isSetup_) enqueueCapture(event, properties);
    });
}

void PostHogTracker::screen(const std::string& name, AnalyticsProperties properties) {
    if (!properties.is_object()) properties = AnalyticsProperties::object();
    properties["$screen_name"] = name;
    capture("$screen", std::move(properties));
}

void PostHogTracker::identify(AnalyticsProperties properties) {
    queue_->async([this, properties = std::move(properties)] {
        if (isSetup_) enqueueIdentify(properties);
    });
}

void PostHogTracker::flush() {
    queue_->async([this] { sendPendingEvents(); });
}

bool PostHogTracker::activateIfNeeded() {
    if (!Config::isPostHogEnabled(bundle_, defaults_)) return false;
    if (!isSetup_) {
        distinctID_ = resolveDistinctID();
        isSetup_ = true;
        installErrorHandlers();
        enqueueIdentify(AnalyticsProperties{{"app_version", Config::appVersion(bundle_)}});
    }
    return true;
}

void PostHogTracker::deactivate() {
    flushWorkItem_.cancel();
    flushWorkItem_ = {};
    pendingEvents_.clear();
    isSetup_ = false;
}

std::string PostHogTracker::resolveDistinctID() {
    if (auto stored = defaults_.string(distinctIDKey)) {
        if (std::string text = trimmed(*stored); !text.empty()) return text;
    }
    std::string identifier = Uuid::random().lowercaseString();
    defaults_.set(distinctIDKey, identifier);
    return identifier;
}

void PostHogTracker::installErrorHandlers() {
    if (errorHandlersInstalled_) return;
    errorHandlersInstalled_ = true;
    stackTrace_.setUncaughtExceptionHandler([](const platform::UncaughtException& exception) {
        if (PostHogTracker* tracker = installed()) tracker->captureUncaughtException(exception);
    });
}

void PostHogTracker::enqueueCapture(const std::string& event,
                                    const AnalyticsProperties& properties) {
    enqueue(event, mergedProperties(properties));
}

void PostHogTracker::enqueueIdentify(const AnalyticsProperties& properties) {
    AnalyticsProperties merged = mergedProperties(AnalyticsProperties::object());
    if (properties.is_object() && !properties.empty()) merged["$set"] = properties;
    enqueue("$identify", std::move(merged));
}

void PostHogTracker::enqueue(const std::string& event, AnalyticsProperties properties) {
    AnalyticsProperties queued = AnalyticsProperties::object();
    queued["event"] = event;
    queued["properties"] = std::move(properties);
    queued["timestamp"] = isoTimestamp(clock_.wallSeconds());
    pendingEvents_.push_back(std::move(queued));
    dropOldestBeyond(maxUnsentEvents);
    // The answer of the request under way sends what is queued; no timer is needed till then.
    if (requestInFlight_) return;
    if (pendingEvents_.size() < flushBatchSize) {
        flushSoon();
    } else {
        sendPendingEvents();
    }
}

AnalyticsProperties PostHogTracker::mergedProperties(const AnalyticsProperties& properties) const {
    AnalyticsProperties merged =
        properties.is_object() ? properties : AnalyticsProperties::object();
    const std::string version = Config::appVersion(bundle_);
    merged["$lib"] = std::string(libraryName);
    merged["$lib_version"] = version;
    merged["app_name"] = std::string(Config::appName);
    merged["app_version"] = version;
    merged["$os"] = bundle_.operatingSystemName();
    merged["$os_version"] = bundle_.operatingSystemVersionString();
    return merged;
}

void PostHogTracker::flushSoon() {
    flushWorkItem_.cancel();
    // The queue drops the work if it, and with it the tracker, is gone by then.
    flushWorkItem_ = queue_->asyncAfter(flushDelay, [this] { sendPendingEvents(); });
}

void PostHogTracker::dropOldestBeyond(std::size_t count) {
    if (pendingEvents_.size() <= count) return;
    pendingEvents_.erase(
        pendingEvents_.begin(),
        pendingEvents_.begin() + static_cast<std::ptrdiff_t>(pendingEvents_.size() - count));
}

void PostHogTracker::requestEnded() {
    requestInFlight_ = false;
    if (pendingEvents_.size() >= flushBatchSize) {
        sendPendingEvents();
    } else if (!pendingEvents_.empty()) {
        flushSoon();
    }
}

void PostHogTracker::sendPendingEvents(bool waitForCompletion, double timeout) {
    for (;;) {
        flushWorkItem_.cancel();
        flushWorkItem_ = {};
        if (pendingEvents_.empty()) return;
        // One request at a time: its answer sends the rest. A report that must leave before the
        // process ends does not wait behind it.
        if (requestInFlight_ && !waitForCompletion) return;

        const auto batchEnd = pendingEvents_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                           flushBatchSize, pendingEvents_.size()));
        std::vector<AnalyticsProperties> batch(std::make_move_iterator(pendingEvents_.begin()),
                                               std::make_move_iterator(batchEnd));
        pendingEvents_.erase(pendingEvents_.begin(), batchEnd);
        dropOldestBeyond(maxQueueSize);

        AnalyticsProperties elements = AnalyticsProperties::array();
        for (const auto& queued : batch) {
            const auto event = queued.find("event");
            if (event == queued.end() || !event->is_string()) continue;
            AnalyticsProperties element = AnalyticsProperties::object();
            element["event"] = *event;
            element["distinct_id"] = distinctID_;
            const auto properties = queued.find("properties");
            element["properties"] = properties != queued.end() && properties->is_object()
                                        ? *properties
                                        : AnalyticsProperties::object();
            if (const auto timestamp = queued.find("timestamp");
                timestamp != queued.end() && timestamp->is_string()) {
                element["timestamp"] = *timestamp;
            }
            elements.push_back(std::move(element));
        }
        if (elements.empty()) return;

        const std::string url = Config::postHogHost(bundle_) + "/batch/";
        if (!http_.canParseUrl(url)) return;
        AnalyticsProperties body = AnalyticsProperties::object();
        body["api_key"] = Config::postHogProjectToken(bundle_);
        body["historical_migration"] = false;
        body["batch"] = std::move(elements);
        platform::HttpRequest request;
        request.url = url;
        request.headers = {{"Content-Type", "application/json"}};
        request.timeout = timeouts_.total;
        request.connectTimeout = timeouts_.connect;
        try {
            // Text that is not UTF-8 (an exception's message can be anything) is repaired
            // rather than losing the whole batch over it.
            request.body = body.dump(-1, ' ', false, AnalyticsProperties::error_handler_t::replace);
        } catch (const std::exception&) {
            return;
        }

        if (!waitForCompletion) {
            requestInFlight_ = true;
            http_.post(std::move(request), nullptr,
                       [lifetime = lifetime_](const platform::HttpResponse&) {
                           lifetime->post([](PostHogTracker& tracker) { tracker.requestEnded(); });
                       });
            return;
        }

        auto waiter = std::make_shared<Waiter>();
        http_.post(std::move(request), nullptr, [waiter](const platform::HttpResponse&) {
            {
                std::lock_guard guard(waiter->mutex);
                waiter->done = true;
            }
            waiter->changed.notify_all();
        });
        {
            std::unique_lock lock(waiter->mutex);
            clock_.waitFor(lock, waiter->changed, timeout, [&] { return waiter->done; });
        }
        if (pendingEvents_.empty()) return;
    }
}

}  // namespace clikora
