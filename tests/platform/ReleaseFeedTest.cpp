// The release feed comes from the network: what it must hold to announce a release, and how the
// updater turns it into the delegate's callbacks without ever fetching anything but the feed.
#include "platform/linux/ReleaseFeed.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/HttpClient.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/ReleaseFeedUpdater.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::linux {
namespace {

TEST(ReleaseFeed, ReadsOnlyAWellFormedBoundedFeed) {
    struct Case {
        std::string text;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {R"({"version": "12", "shortVersionString": "1.2.0"})", "1.2.0"},
        {R"({"version": "1.10.3"})", "1.10.3"},
        {R"({"version": "12", "shortVersionString": "1.2.0", "notes": [1, {"a": 2}]})", "1.2.0"},
        {R"({"version": 12})", std::nullopt},
        {R"({"shortVersionString": "1.2.0"})", std::nullopt},
        {R"({"version": "1..2"})", std::nullopt},
        {R"({"version": "1.2."})", std::nullopt},
        {R"({"version": "-1"})", std::nullopt},
        {R"({"version": "1234567890"})", std::nullopt},
        {R"({"version": "1.2.3.4.5.6.7.8.9"})", std::nullopt},
        {R"({"version": "12", "shortVersionString": ""})", std::nullopt},
        {R"({"version": "12", "shortVersionString": "1.2\n<b>"})", std::nullopt},
        {R"({"version": "12", "shortVersionString": 3})", std::nullopt},
        {R"(["12"])", std::nullopt},
        {"{\"version\": \"12\", \"x\": " + std::string(5, '[') + std::string(5, ']') + "}",
         std::nullopt},
        {std::string(20000, '['), std::nullopt},
        {"{\"version\": \"12\", \"pad\": \"" + std::string(ReleaseFeed::maxBytes, ' ') + "\"}",
         std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto feed = ReleaseFeed::parse(c.text);
        ASSERT_EQ(feed.has_value(), c.shown.has_value()) << c.text.substr(0, 80);
        if (feed) {
            EXPECT_EQ(feed->shortVersionString, *c.shown);
        }
    }
}

TEST(ReleaseFeed, ComparesVersionsPartByPart) {
    const auto feed = ReleaseFeed::parse(R"({"version": "1.10"})").value();
    EXPECT_TRUE(feed.isNewerThan({1, 9}));
    EXPECT_TRUE(feed.isNewerThan({1}));
    EXPECT_FALSE(feed.isNewerThan({1, 10}));
    EXPECT_FALSE(feed.isNewerThan({1, 10, 0}));
    EXPECT_FALSE(feed.isNewerThan({2}));
}

// An HTTP service that answers each request with what the test set, on the given queue.
class AnsweringHttp final : public HttpClient {
public:
    void post(HttpRequest request, Executor* queue, Completion completion) override {
        requests.push_back(request);
        queue->post([answer = answer, completion = std::move(completion)] { completion(answer); });
    }
    bool canParseUrl(std::string_view text) const override {
        return text.rfind("https://", 0) == 0;
    }

    HttpResponse answer;
    std::vector<HttpRequest> requests;
};

class RecordingDelegate final : public UpdaterDelegate {
public:
    void didFindValidUpdate(const UpdateItem& item) override {
        outcomes.push_back(item.displayVersionString);
    }
    void updaterDidNotFindUpdate(const std::string&) override { outcomes.push_back("none"); }
    void updaterDidAbortCheck(const std::string& error) override {
        outcomes.push_back("failed: " + error);
    }
    void updaterWillRelaunchApplication() override { outcomes.push_back("relaunch"); }
    std::vector<std::string> outcomes;
};

class ReleaseFeedUpdaterTest : public ::testing::Test {
protected:
    void configure(std::optional<std::string> feedUrl, std::string current = "12") {
        if (feedUrl) bundle.setInfo("UpdateFeedURL", *feedUrl);
        bundle.setInfo("CFBundleVersion", current);
    }
    std::vector<std::string> check() {
        ReleaseFeedUpdater updater(http, loop, bundle);
        updater.start(&delegate);
        updater.checkForUpdateInformation();
        EXPECT_TRUE(delegate.outcomes.empty());  // the outcome comes later
        loop.runUntil([&] { return !delegate.outcomes.empty(); });
        return delegate.outcomes;
    }

    sim::VirtualClock clock;
    ThreadRunLoop loop{clock};
    sim::MemoryBundle bundle;
    AnsweringHttp http;
    RecordingDelegate delegate;
};

TEST_F(ReleaseFeedUpdaterTest, WithoutAFeedEveryCheckFailsAndNothingIsFetched) {
    const std::vector<std::string> failed{"failed: No release feed is configured."};
    configure(std::nullopt);
    EXPECT_EQ(check(), failed);
    configure("file:///etc/passwd");
    delegate.outcomes.clear();
    EXPECT_EQ(check(), failed);
    EXPECT_TRUE(http.requests.empty());
}

TEST_F(ReleaseFeedUpdaterTest, ANewerReleaseIsFoundAnOlderOneIsNotAndABadAnswerFails) {
    configure("https://example.invalid/feed.json", "12");
    struct Case {
        std::optional<int> status;
        std::string body;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {200, R"({"version": "13", "shortVersionString": "1.3.0"})", "1.3.0"},
        {200, R"({"version": "12", "shortVersionString": "1.2.0"})", "none"},
        {200, R"({"version": "11"})", "none"},
        {200, "<html>", "failed: The release feed could not be read."},
        {404, R"({"version": "13"})", "failed: The release feed answered 404."},
        {std::nullopt, "", "failed: refused"},
    };
    for (const auto& c : cases) {
        http.answer = HttpResponse{c.status, c.body, c.status ? "" : "refused"};
        delegate.outcomes.clear();
        EXPECT_EQ(check(), std::vector<std::string>{c.outcome}) << c.body;
    }
    ASSERT_FALSE(http.requests.empty());
    EXPECT_EQ(http.requests.back().method, HttpRequest::Method::get);
    EXPECT_EQ(http.requests.back().url, "https://example.invalid/feed.json");
}

TEST_F(ReleaseFeedUpdaterTest, AnAnswerAfterTheUpdaterIsGoneReachesNobody) {
    configure("https://example.invalid/feed.json");
    http.answer = HttpResponse{200, R"({"version": "13"})", ""};
    {
        ReleaseFeedUpdater updater(http, loop, bundle);
        updater.start(&delegate);
        updater.checkForUpdates();
    }
    loop.runPending();
    EXPECT_TRUE(delegate.outcomes.empty());
}

}  // namespace
}  // namespace clikora::platform::linux
