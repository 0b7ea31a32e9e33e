#include "platform/linux/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "analytics/LoopbackServer.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/CurlLibrary.h"
#include "platform/linux/ReleaseFeedUpdater.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/VirtualClock.h"

namespace clikora {
namespace {

using platform::HttpRequest;
using platform::HttpResponse;
using platform::linux::CurlHttpClient;
using testing::LoopbackServer;
using testing::ReservedPort;
using testing::UnreachablePort;

// The completions of one request: what they were given and where they ran.
struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<HttpResponse> response;
    int calls = 0;
    platform::SerialQueue* ranOn = nullptr;

    platform::HttpClient::Completion completion() {
        // Notified under the lock: the waiting test may return, and the outcome go, as soon
        // as it sees the call.
        return [this](const HttpResponse& answer) {
            std::lock_guard guard(mutex);
            response = answer;
            ++calls;
            ranOn = platform::SerialQueue::current();
            changed.notify_all();
        };
    }

    // Real time: the answer comes from the network.
    bool wait(double seconds = 10.0) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return calls > 0; });
    }
};

HttpRequest jsonRequest(std::string url, std::string body = "{}") {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    return request;
}

TEST(CurlHttpClient, PostsTheBodyAndHeadersAndAnswersOnTheGivenQueue) {
    LoopbackServer server;
    platform::sim::VirtualClock clock;
    platform::SerialQueue queue("test.http", clock);
    Outcome outcome;
    CurlHttpClient client;

    HttpRequest request = jsonRequest(server.baseUrl() + "/batch/", R"({"a":[1,2]})");
    request.headers.emplace_back("X-Trace", "7");
    client.post(request, &queue, outcome.completion());

    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.response->status, 200);
    EXPECT_EQ(outcome.response->body, "{}");
    EXPECT_EQ(outcome.response->error, "");
    EXPECT_EQ(outcome.ranOn, &queue);

    ASSERT_EQ(server.requestCount(), 1u);
    const auto received = server.requests().front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/batch/");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_EQ(received.header("X-Trace"), "7");
    EXPECT_EQ(received.body, R"({"a":[1,2]})");
}

TEST(CurlHttpClient, GetsWithoutABody) {
    LoopbackServer server;
    platform::sim::VirtualClock clock;
    platform::SerialQueue queue("test.http", clock);
    Outcome outcome;
    CurlHttpClient client;

    HttpRequest request;
    request.method = HttpRequest::Method::get;
    request.url = server.baseUrl() + "/feed.json";
    request.body = "ignored";
    client.post(request, &queue, outcome.completion());

    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.response->status, 200);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto received = server.requests().front();
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.path, "/feed.json");
    EXPECT_EQ(received.body, "");
}

TEST(CurlHttpClient, EveryFailureIsAnAnswer) {
    LoopbackServer server;
    ReservedPort refusing(false);
    struct Case {
        const char* name;
        std::string url;
        int serverStatus;
        std::optional<int> status;
    };
    const Case cases[] = {
        {"server error", server.baseUrl() + "/batch/", 500, 500},
        {"not found", server.baseUrl() + "/batch/", 404, 404},
        {"refused connection", refusing.baseUrl() + "/batch/", 200, std::nullopt},
        {"malformed URL", "http://[::1/batch/", 200, std::nullopt},
        {"no scheme", "not a url/batch/", 200, std::nullopt},
        {"other protocol", "file:///etc/hostname", 200, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setStatus(c.serverStatus);
        Outcome outcome;
        {
            CurlHttpClient client;
            client.post(jsonRequest(c.url), nullptr, outcome.completion());
            ASSERT_TRUE(outcome.wait());
        }
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.response->status, c.status);
        EXPECT_EQ(outcome.response->error.empty(), c.status.has_value()) << outcome.response->error;
    }
}

TEST(CurlHttpClient, RefusesHeadersThatCarryLineBreaks) {
    LoopbackServer server;
    Outcome refused;
    Outcome accepted;
    CurlHttpClient client;

    HttpRequest smuggling = jsonRequest(server.baseUrl() + "/batch/", "first");
    smuggling.headers.emplace_back("X-Note", "a\r\nX-Injected: b");
    client.post(smuggling, nullptr, refused.completion());
    ASSERT_TRUE(refused.wait());
    EXPECT_FALSE(refused.response->status.has_value());
    EXPECT_FALSE(refused.response->error.empty());

    // A later request goes through, and it is the only one the server saw.
    client.post(jsonRequest(server.baseUrl() + "/batch/", "second"), nullptr,
                accepted.completion());
    ASSERT_TRUE(accepted.wait());
    EXPECT_EQ(accepted.response->status, 200);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().body, "second");
}

TEST(CurlHttpClient, EachTimeOutEndsARequest) {
    ReservedPort silent(true);
    UnreachablePort unreachable;
    struct Case {
        const char* name;
        std::string url;
        double timeout;
        double connectTimeout;
    };
    // The time-out that does not apply is far beyond the test's own wait.
    const Case cases[] = {
        {"connected, never answered", silent.baseUrl(), 0.2, 600},
        {"never connected", unreachable.baseUrl(), 600, 0.2},
    };
    CurlHttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        HttpRequest request = jsonRequest(c.url + "/batch/");
        request.timeout = c.timeout;
        request.connectTimeout = c.connectTimeout;
        client.post(request, nullptr, outcome.completion());

        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.response->status.has_value());
        EXPECT_FALSE(outcome.response->error.empty());
    }
}

TEST(CurlHttpClient, AnAnswerLargerThanTheLimitEndsItsTransfer) {
    LoopbackServer server;
    struct Case {
        const char* name;
        std::function<void()> answer;
        bool kept;
    };
    const Case cases[] = {
        {"at the limit", [&] { server.setBodySize(CurlHttpClient::maxResponseBody); }, true},
        {"one byte more", [&] { server.setBodySize(CurlHttpClient::maxResponseBody + 1); }, false},
        {"endless", [&] { server.sendEndlessBodies(); }, false},
    };
    CurlHttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        Outcome outcome;
        client.post(jsonRequest(server.baseUrl() + "/batch/"), nullptr, outcome.completion());

        ASSERT_TRUE(outcome.wait());
        if (c.kept) {
            EXPECT_EQ(outcome.response->status, 200);
            EXPECT_EQ(outcome.response->body.size(), CurlHttpClient::maxResponseBody);
        } else {
            EXPECT_FALSE(outcome.response->status.has_value());
            EXPECT_FALSE(outcome.response->error.empty());
        }
    }
    // The connection was closed, not drained: the server stopped sending.
    EXPECT_TRUE(server.waitForEndlessBodiesToStop());
}

// How long each sleep of the transfer thread may last, as it is about to sleep.
struct Sleeps {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<long>> limits;

    CurlHttpClient::SleepObserver observer() {
        return [this](std::optional<long> limit) {
            {
                std::lock_guard guard(mutex);
                limits.push_back(limit);
            }
            changed.notify_all();
        };
    }

    // Real time: waits for the thread to go to sleep without a limit, after `after` sleeps.
    bool waitForUnlimitedSleep(std::size_t after, double seconds = 10.0) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return limits.size() > after && !limits.back().has_value();
        });
    }

    std::vector<std::optional<long>> all() {
        std::lock_guard guard(mutex);
        return limits;
    }
};

TEST(CurlHttpClient, SleepsUntilWokenWhileNothingIsUnderWay) {
    LoopbackServer server;
    Sleeps sleeps;
    CurlHttpClient client(sleeps.observer());
    // The first request starts the thread; once it is answered the thread is idle.
    Outcome first;
    client.post(jsonRequest(server.baseUrl() + "/batch/"), nullptr, first.completion());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(sleeps.waitForUnlimitedSleep(0));
    const std::size_t idle = sleeps.all().size();

    server.holdResponses();
    Outcome outcome;
    HttpRequest request = jsonRequest(server.baseUrl() + "/batch/");
    request.timeout = 30;
    client.post(request, nullptr, outcome.completion());
    ASSERT_TRUE(server.waitForRequests(1));
    server.release();
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(sleeps.waitForUnlimitedSleep(idle));

    // Before the request the thread slept without a limit; while it was under way libcurl's
    // timers (at most the request's time-out) bounded each sleep; after it, no limit again.
    const auto limits = sleeps.all();
    EXPECT_EQ(limits[idle - 1], std::nullopt);
    for (std::size_t i = idle; i + 1 < limits.size(); ++i) {
        ASSERT_TRUE(limits[i].has_value()) << i;
        EXPECT_LE(*limits[i], 30'000) << i;
    }
}

TEST(CurlHttpClient, DestroyingTheClientEndsRequestsUnderWay) {
    ReservedPort silent(true);
    Outcome outcome;
    auto client = std::make_unique<CurlHttpClient>();

    client->post(jsonRequest(silent.baseUrl() + "/batch/"), nullptr, outcome.completion());
    client.reset();

    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.response->status.has_value());
    EXPECT_FALSE(outcome.response->error.empty());
}

TEST(CurlHttpClient, RequestsRunSideBySide) {
    LoopbackServer server;
    server.holdResponses();
    constexpr std::size_t kCount = 5;
    std::vector<std::unique_ptr<Outcome>> outcomes;
    for (std::size_t i = 0; i < kCount; ++i) outcomes.push_back(std::make_unique<Outcome>());
    CurlHttpClient client;

    for (std::size_t i = 0; i < kCount; ++i) {
        client.post(jsonRequest(server.baseUrl() + "/batch/", std::to_string(i)), nullptr,
                    outcomes[i]->completion());
    }
    // Every request reaches the server while none has been answered.
    ASSERT_TRUE(server.waitForRequests(kCount));
    server.release();
    for (auto& outcome : outcomes) {
        ASSERT_TRUE(outcome->wait());
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->response->status, 200);
    }
}

TEST(CurlHttpClient, TellsWhichTextsAreUrls) {
    CurlHttpClient client;
    const std::pair<std::string, bool> cases[] = {
        {"https://us.i.posthog.com/batch/", true},
        {"http://127.0.0.1:8000//batch/", true},
        {"https://eu.example.com/ingest/batch/", true},
        {"", false},
        {"/batch/", false},
        {"not a url/batch/", false},
        {"http://[::1/batch/", false},
        {"http://exa mple.com/batch/", false},
        {std::string("http://example.com\0/batch/", 26), false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(client.canParseUrl(text), expected) << text;
    }
}

// Loads the library only once the test lets it, and remembers whether the main loop asked for it.
struct HeldLoader {
    explicit HeldLoader(platform::RunLoop& loop) : mainLoop(loop) {}
    platform::RunLoop& mainLoop;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool calledOnMainLoop = false;

    CurlHttpClient::Loader loader() {
        return [this]() -> const platform::linux::CurlLibrary* {
            std::unique_lock lock(mutex);
            if (mainLoop.isCurrent()) {
                // Holding the main loop here would hang the test instead of failing it.
                calledOnMainLoop = true;
                return platform::linux::CurlLibrary::get();
            }
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            return platform::linux::CurlLibrary::get();
        };
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard guard(mutex);
        released = true;
        changed.notify_all();
    }
    bool isHeld() {
        std::lock_guard guard(mutex);
        return entered && !released;
    }
};

struct OutcomeDelegate final : platform::UpdaterDelegate {
    void didFindValidUpdate(const platform::UpdateItem&) override { ++outcomes; }
    void updaterDidNotFindUpdate(const std::string&) override { ++outcomes; }
    void updaterDidAbortCheck(const std::string&) override { ++outcomes; }
    void updaterWillRelaunchApplication() override {}
    int outcomes = 0;
};

// The update check at the start and the one the user asks for come from the main loop, which
// also carries the mice's frames: however long the library takes to load, a frame that arrives
// meanwhile is served at once, and the check still reaches the feed.
TEST(CurlHttpClient, TheMainLoopServesFramesWhileTheFirstRequestLoadsTheLibrary) {
    LoopbackServer server;
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop mainLoop(clock);
    platform::sim::MemoryBundle bundle;
    bundle.setInfo("UpdateFeedURL", server.baseUrl() + "/feed.json");
    bundle.setInfo("CFBundleVersion", "12");
    HeldLoader held(mainLoop);
    CurlHttpClient client({}, held.loader());
    platform::linux::ReleaseFeedUpdater updater(client, mainLoop, bundle);
    OutcomeDelegate delegate;
    updater.start(&delegate);

    for (const auto& check : {std::function<void()>([&] { updater.checkForUpdateInformation(); }),
                              std::function<void()>([&] { updater.checkForUpdates(); })}) {
        check();
        EXPECT_FALSE(held.calledOnMainLoop);
    }
    // A device thread hands the main loop a frame while the library is still loading.
    bool served = false;
    bool servedWhileLoading = false;
    std::thread device([&] {
        held.waitUntilEntered();
        mainLoop.post([&] {
            served = true;
            servedWhileLoading = held.isHeld();
        });
    });
    EXPECT_TRUE(mainLoop.runUntil([&] { return served; }));
    device.join();
    EXPECT_TRUE(servedWhileLoading);

    held.release();
    EXPECT_TRUE(mainLoop.runUntil([&] { return delegate.outcomes == 2; }, 20.0));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_FALSE(held.calledOnMainLoop);
}

TEST(CurlHttpClient, WithoutTheLibraryEveryRequestIsAnsweredWithTheReason) {
    std::mutex gate;
    gate.lock();
    CurlHttpClient client({}, [&gate]() -> const platform::linux::CurlLibrary* {
        // Both requests wait for the failed load, and a later one is refused outright.
        std::lock_guard wait(gate);
        return nullptr;
    });
    Outcome first;
    Outcome second;
    client.post(jsonRequest("http://127.0.0.1:1/"), nullptr, first.completion());
    client.post(jsonRequest("http://127.0.0.1:1/"), nullptr, second.completion());
    gate.unlock();
    Outcome later;
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    client.post(jsonRequest("http://127.0.0.1:1/"), nullptr, later.completion());
    ASSERT_TRUE(later.wait());
    for (Outcome* outcome : {&first, &second, &later}) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->response->status.has_value());
        EXPECT_EQ(outcome->response->error, "libcurl could not be loaded");
    }
}

}  // namespace
}  // namespace clikora
