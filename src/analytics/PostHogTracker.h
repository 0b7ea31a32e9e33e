#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/AnalyticsClient.h"
#include "platform/WorkItem.h"
#include "support/ProcessWide.h"

namespace clikora::platform {
class Bundle;
class Clock;
class HttpClient;
class SerialQueue;
class StackTrace;
class UserDefaults;
struct UncaughtException;
}  // namespace clikora::platform

namespace clikora {

// Real time, per request of the analytics client. It runs in the background and nobody waits
// for it: a server slower than this is treated as down rather than holding a connection open.
struct PostHogRequestTimeouts {
    double connect = 5.0;
    double total = 10.0;
};

// The client of the PostHog batch endpoint: events are held in memory, sent in batches of at
// most 20 and lost when the process ends; only the anonymous identifier is stored. Every field
// below the constants belongs to the client's serial queue. Every public operation returns at
// once except setup() and the report of an uncaught exception.
//
// A bad network costs little: one request at a time (the events queued meanwhile leave when its
// answer comes), each ended by its time-outs, and at most maxUnsentEvents waiting, the oldest
// dropped first.
class PostHogTracker final : public AnalyticsClient, public ProcessWide<PostHogTracker> {
public:
    using RequestTimeouts = PostHogRequestTimeouts;

    static constexpr std::string_view distinctIDKey = "com.quenlow.Tarrowby.posthog.distinctID";
    static constexpr std::string_view queueLabel = "com.quenlow.Tarrowby.posthog";
    // The "$lib" super-property: names this client.
    static constexpr std::string_view libraryName = "clikora-cpp";
    static constexpr std::size_t maxQueueSize = 100;
    static constexpr std::size_t maxExceptionValueLength = 1024;
    static constexpr std::size_t flushBatchSize = 20;
    static constexpr double flushDelay = 1.0;
    static constexpr double sendTimeout = 1.5;
    // One batch and the queue kept after a batch is taken: once the oldest are dropped, taking
    // the next batch leaves exactly maxQueueSize.
    static constexpr std::size_t maxUnsentEvents = flushBatchSize + maxQueueSize;

    // The dependencies must outlive the tracker.
    PostHogTracker(platform::Clock& clock, platform::UserDefaults& defaults,
                   const platform::Bundle& bundle, platform::HttpClient& http,
                   platform::StackTrace& stackTrace, RequestTimeouts timeouts = {});
    // Runs what is already queued; answers of requests still under way are then ignored.
    ~PostHogTracker() override;
    PostHogTracker(const PostHogTracker&) = delete;
    PostHogTracker& operator=(const PostHogTracker&) = delete;

    // Waits for the queue: must not be called on it.
    void setup();
    void setAnalyticsEnabled(bool enabled) override;
    void capture(const std::string& event,
                 AnalyticsProperties properties = AnalyticsProperties::object()) override;
    void screen(const std::string& name,
                AnalyticsProperties properties = AnalyticsProperties::object()) override;
    void identify(AnalyticsProperties properties = AnalyticsProperties::object());
    void flush();

    void captureException(const ReportedError& error,
                          AnalyticsProperties properties = AnalyticsProperties::object(),
                          PostHogExceptionLevel level = PostHogExceptionLevel::error,
                          bool handled = true) override;
    void captureException(const std::string& type, const std::string& value,
                          AnalyticsProperties properties = AnalyticsProperties::object(),
                          PostHogExceptionLevel level = PostHogExceptionLevel::error,
                          bool handled = true, bool includeStackTrace = true) override;
    // Reports an exception that nothing caught and sends everything queued, waiting at most
    // `sendTimeout` per batch, before it returns. On the client's own queue it reports nothing.
    void captureUncaughtException(const platform::UncaughtException& exception,
                                  AnalyticsProperties properties = AnalyticsProperties::object());

    // One call-stack line as a frame {"filename", "function", "in_app", "platform"}: lines in the
    // platform's own layout, else "<number> <image> <address> <symbol text...>".
    AnalyticsProperties parseStackSymbol(std::string_view line) const;
    // The message of an error: its own description if it has a non-empty one, else its
    // general one; truncated.
    static std::string exceptionValue(const ReportedError& error);
    // At most maxExceptionValueLength user-perceived characters.
    static std::string truncated(std::string_view text);

private:
    struct Lifetime;

    bool activateIfNeeded();
    void deactivate();
    std::string resolveDistinctID();
    void installErrorHandlers();
    void enqueueCapture(const std::string& event, const AnalyticsProperties& properties);
    void enqueueIdentify(const AnalyticsProperties& properties);
    void enqueue(const std::string& event, AnalyticsProperties properties);
    AnalyticsProperties mergedProperties(const AnalyticsProperties& properties) const;
    void flushSoon();
    void dropOldestBeyond(std::size_t count);
    void requestEnded();
    void sendPendingEvents(bool waitForCompletion = false, double timeout = sendTimeout);
    void enqueueException(
        const std::string& type, const std::string& value, const AnalyticsProperties& properties,
        PostHogExceptionLevel level, bool handled, bool includeStackTrace = true,
        std::optional<std::vector<AnalyticsProperties>> stackFrames = std::nullopt);
    std::vector<AnalyticsProperties> buildStackTraceFrames(std::size_t skipFrames = 3) const;

    platform::Clock& clock_;
    platform::UserDefaults& defaults_;
    const platform::Bundle& bundle_;
    platform::HttpClient& http_;
    platform::StackTrace& stackTrace_;
    const RequestTimeouts timeouts_;

    std::vector<AnalyticsProperties> pendingEvents_;
    platform::WorkItem flushWorkItem_;
    // A request sent without waiting whose answer has not come back yet.
    bool requestInFlight_ = false;
    bool isSetup_ = false;
    bool errorHandlersInstalled_ = false;
    std::string distinctID_;

    // What answers of the network hold instead of the tracker itself.
    std::shared_ptr<Lifetime> lifetime_;
    std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace clikora
