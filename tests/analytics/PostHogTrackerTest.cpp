#include "analytics/PostHogTracker.h"

#include <gtest/gtest.h>

#include <regex>

#include "analytics/TrackerFixture.h"
#include "settings/Config.h"

namespace clikora::testing {
namespace {

using nlohmann::json;

const std::regex kLowerCaseUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

class PostHogTrackerTest : public TrackerTest {};

TEST_F(PostHogTrackerTest, StartUpSendsIdentifyThenLaunchInOneRequestAtOnce) {
    clock.shiftWallClock(0.999);  // timestamps keep whole seconds
    tracker->setup();
    EXPECT_EQ(http.started(), 1u);  // without any delay

    ASSERT_TRUE(server.waitForRequests(1));
    const RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/batch/");
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    const json body = request.json();
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body["api_key"], kToken);
    EXPECT_EQ(body["historical_migration"], false);
    // The token travels in "api_key" and nowhere else.
    const std::string token(kToken);
    EXPECT_EQ(request.body.find(token), request.body.rfind(token));

    const json& batch = body["batch"];
    ASSERT_EQ(eventNames(batch), (std::vector<std::string>{"$identify", "app_launched"}));
    const std::string id = batch[0]["distinct_id"];
    EXPECT_TRUE(std::regex_match(id, kLowerCaseUuid)) << id;
    EXPECT_EQ(defaults.string(PostHogTracker::distinctIDKey), id);

    const json superProperties = {
        {"$lib", "clikora-cpp"}, {"$lib_version", "2.1 (57)"},
        {"app_name", "Clikora"}, {"app_version", "2.1 (57)"},
        {"$os", "Linux"},        {"$os_version", "Debian GNU/Linux 12 (bookworm) 6.1.0"},
    };
    for (const auto& element : batch) {
        EXPECT_EQ(element.size(), 4u) << element;
        EXPECT_EQ(element["distinct_id"], id);
        EXPECT_EQ(element["timestamp"], "2026-05-28T20:26:40Z");
        for (const auto& [key, value] : superProperties.items()) {
            EXPECT_EQ(element["properties"][key], value) << key;
        }
    }
    EXPECT_EQ(batch[0]["properties"]["$set"], (json{{"app_version", "2.1 (57)"}}));
    EXPECT_EQ(batch[0]["properties"].size(), superProperties.size() + 1);
    EXPECT_EQ(batch[1]["properties"]["project_id"], "4242");
    EXPECT_EQ(batch[1]["properties"].size(), superProperties.size() + 1);
}

TEST_F(PostHogTrackerTest, HostIsJoinedToThePathUnchanged) {
    bundle.setInfo("PostHogHost", server.baseUrl() + "/");
    tracker->setup();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().front().path, "//batch/");
}

TEST_F(PostHogTrackerTest, AnInactiveClientDropsEverything) {
    struct Case {
        const char* name;
        std::function<void()> configure;
    };
    const Case cases[] = {
        {"no token", [&] { bundle.removeInfo("PostHogProjectToken"); }},
        {"blank token", [&] { bundle.setInfo("PostHogProjectToken", " \n "); }},
        {"opted out", [&] { defaults.set(Config::analyticsTrackingKey, false); }},
    };
    tracker.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.configure();
        auto inactive = makeTracker();
        inactive->capture("before_setup");
        inactive->setup();
        inactive->setAnalyticsEnabled(true);
        inactive->capture("event");
        inactive->screen("General");
        inactive->identify({{"plan", "pro"}});
        inactive->captureException("EventTapError", "Failed to create event tap");
        inactive->flush();
        clock.advance(5);
        EXPECT_EQ(http.started(), 0u);
        EXPECT_FALSE(defaults.objectExists(PostHogTracker::distinctIDKey));
        EXPECT_EQ(stackTrace.installations(), 0);
        bundle.setInfo("PostHogProjectToken", kToken);
        defaults.remove(Config::analyticsTrackingKey);
    }
}

TEST_F(PostHogTrackerTest, EventsBeforeSetupAreDropped) {
    tracker->capture("too_early");
    clock.advance(2);
    EXPECT_EQ(http.started(), 0u);
    tracker->setup();
    EXPECT_EQ(eventNames(batch(1)), (std::vector<std::string>{"$identify", "app_launched"}));
}

TEST_F(PostHogTrackerTest, EventsBelowTwentyLeaveOneSecondAfterTheLast) {
    startUp();
    captureAll(numbered("a", 0, 10));
    clock.advance(0.6);
    captureAll(numbered("a", 10, 19));
    clock.advance(0.6);  // a delay counted from the first event would have run out
    EXPECT_EQ(http.started(), 1u);
    clock.advance(0.4);
    EXPECT_EQ(http.started(), 2u);
    const json sent = batch(2);
    EXPECT_EQ(eventNames(sent), numbered("a", 0, 19));
    EXPECT_EQ(sent[0]["timestamp"], "2026-05-28T20:26:40Z");
    EXPECT_EQ(sent[18]["timestamp"], "2026-05-28T20:26:40Z");
}

TEST_F(PostHogTrackerTest, TheTwentiethEventSendsAtOnce) {
    startUp();
    captureAll(numbered("a", 0, 20));
    clock.settle();
    EXPECT_EQ(http.started(), 2u);
    EXPECT_EQ(eventNames(batch(2)), numbered("a", 0, 20));
    settleAnswers();

    captureAll(numbered("b", 0, 19));
    clock.advance(0.99);
    EXPECT_EQ(http.started(), 2u);
    clock.advance(0.01);
    EXPECT_EQ(eventNames(batch(3)), numbered("b", 0, 19));
}

TEST_F(PostHogTrackerTest, AnAnswerRestartsTheDelayForWhatIsStillQueued) {
    startUp();
    server.holdResponses();
    captureAll(numbered("a", 0, 25));
    clock.settle();
    EXPECT_EQ(eventNames(batch(2)), numbered("a", 0, 20));

    clock.advance(0.5);
    server.release();
    settleAnswers();
    clock.advance(0.6);  // the delay armed by the 25th event has passed
    EXPECT_EQ(http.started(), 2u);
    clock.advance(0.4);  // one second after the answer
    EXPECT_EQ(eventNames(batch(3)), numbered("a", 20, 25));
}

TEST_F(PostHogTrackerTest, OneRequestAtATimeAndTheOldestUnsentEventsAreDropped) {
    startUp();
    server.holdResponses();
    captureAll(numbered("a", 0, 200));
    clock.advance(5);
    // The 20th event sent its batch; the others wait for the answer, with no timer armed.
    EXPECT_EQ(http.started(), 2u);
    EXPECT_EQ(eventNames(batch(2)), numbered("a", 0, 20));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    // Of the 180 unsent events the newest 120 were kept; each answer sends the next batch.
    server.release();
    for (int k = 0; k < 6; ++k) {
        settleAnswers();
        EXPECT_EQ(eventNames(batch(3 + k)), numbered("a", 80 + 20 * k, 100 + 20 * k));
    }
    settleAnswers();
    clock.advance(5);
    EXPECT_EQ(http.started(), 8u);
    EXPECT_EQ(http.mostInFlight(), 1u);
}

TEST_F(PostHogTrackerTest, ARequestThatIsNeverAnsweredEndsAtItsTimeOutAndTheNextFollows) {
    ReservedPort silent(true);
    bundle.setInfo("PostHogHost", silent.baseUrl());
    tracker.reset();
    tracker = makeTracker({.connect = 0.1, .total = 0.2});
    tracker->setup();
    captureAll(numbered("a", 0, 20));
    clock.advance(5);
    EXPECT_EQ(http.started(), 1u);

    // Real time: the HTTP client's time-out ends the request.
    ASSERT_TRUE(http.waitForCompleted(1));
    clock.settle();
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(eventNames(json::parse(requests[1].body)["batch"]), numbered("a", 0, 20));
    for (const auto& request : requests) {
        EXPECT_EQ(request.connectTimeout, 0.1);
        EXPECT_EQ(request.timeout, 0.2);
    }
    EXPECT_TRUE(http.waitForCompleted(2));
    EXPECT_EQ(http.mostInFlight(), 1u);
}

TEST_F(PostHogTrackerTest, NothingIsTimedWhileNothingIsQueued) {
    startUp();
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    tracker->capture("a");
    clock.settle();
    EXPECT_EQ(clock.pendingTimerCount(), 1u);  // the delayed send
    clock.advance(1);
    EXPECT_EQ(eventNames(batch(2)), (std::vector<std::string>{"a"}));
    settleAnswers();
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

struct Failure {
    const char* name;
    // Breaks the way to the server: given the server, the bundle and a host that refuses.
    std::function<void(LoopbackServer&, platform::sim::MemoryBundle&, const std::string&)> apply;
    bool reachesServer;
    bool answered;  // the lost batch's request ends before the next events
};

void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.name;
}

class PostHogTrackerFailureTest : public PostHogTrackerTest,
                                  public ::testing::WithParamInterface<Failure> {
protected:
    ReservedPort refusing{false};
};

// A lost batch does not stop the client: the next events go out as usual.
TEST_P(PostHogTrackerFailureTest, LaterBatchesAreSentAfterAFailedOne) {
    const Failure& failure = GetParam();
    startUp();

    const std::string goodHost = server.baseUrl();
    failure.apply(server, bundle, refusing.baseUrl());
    captureAll({"lost_1", "lost_2", "lost_3"});
    clock.advance(1);
    std::size_t expected = 2;
    if (failure.reachesServer) {
        EXPECT_EQ(eventNames(batch(2)), (std::vector<std::string>{"lost_1", "lost_2", "lost_3"}));
        ++expected;
    }
    // An answer restarts the delay of what is queued by then: let it come first.
    if (failure.answered) settleAnswers();

    bundle.setInfo("PostHogHost", goodHost);
    server.setStatus(200);
    captureAll({"later_1", "later_2"});
    clock.advance(1);
    EXPECT_EQ(eventNames(batch(expected)), (std::vector<std::string>{"later_1", "later_2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PostHogTrackerFailureTest,
    ::testing::Values(
        Failure{"server error",
                [](LoopbackServer& server, auto&, const std::string&) { server.setStatus(500); },
                true, true},
        Failure{"connection refused",
                [](LoopbackServer&, platform::sim::MemoryBundle& bundle,
                   const std::string& refusing) { bundle.setInfo("PostHogHost", refusing); },
                false, true},
        Failure{"host that is no URL",
                [](LoopbackServer&, platform::sim::MemoryBundle& bundle, const std::string&) {
                    bundle.setInfo("PostHogHost", "not a url");
                },
                false, true}),
    [](const ::testing::TestParamInfo<Failure>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

TEST_F(PostHogTrackerTest, SwitchingOffDropsTheQueueAndSwitchingOnIdentifiesAgain) {
    startUp();
    const std::string id = batch(1)[0]["distinct_id"];
    captureAll({"a", "b", "c"});
    defaults.set(Config::analyticsTrackingKey, false);
    tracker->setAnalyticsEnabled(false);
    tracker->capture("while_off");
    clock.advance(5);
    EXPECT_EQ(http.started(), 1u);

    defaults.set(Config::analyticsTrackingKey, true);
    tracker->setAnalyticsEnabled(true);
    clock.settle();
    EXPECT_EQ(http.started(), 2u);  // at once
    const json identified = batch(2);
    EXPECT_EQ(eventNames(identified), (std::vector<std::string>{"$identify"}));
    EXPECT_EQ(identified[0]["distinct_id"], id);

    // Already on: what is queued leaves at once, with no second "$identify".
    settleAnswers();
    tracker->capture("x");
    tracker->setAnalyticsEnabled(true);
    clock.settle();
    EXPECT_EQ(eventNames(batch(3)), (std::vector<std::string>{"x"}));
}

TEST_F(PostHogTrackerTest, FlushSendsAtOnceWithoutWaitingAndSurvivesTheTrackersEnd) {
    startUp();
    captureAll({"a", "b", "c"});
    server.holdResponses();
    tracker->flush();
    clock.settle();
    EXPECT_EQ(http.started(), 2u);
    EXPECT_EQ(eventNames(batch(2)), (std::vector<std::string>{"a", "b", "c"}));

    // The process may end before the answer: the answer then finds no tracker.
    tracker->capture("lost_at_exit");
    tracker.reset();
    server.release();
    EXPECT_TRUE(http.waitForCompleted(2));
    clock.advance(2);
    EXPECT_EQ(http.started(), 2u);
}

TEST_F(PostHogTrackerTest, ScreenNameAndSuperPropertiesReplaceTheCallersKeys) {
    startUp();
    tracker->screen("Settings", {{"$screen_name", "Other"},
                                 {"app_name", "Mine"},
                                 {"$os", "BeOS"},
                                 {"$lib", "x"},
                                 {"section", "general"},
                                 {"count", 3}});
    clock.advance(1);
    const json sent = batch(2);
    ASSERT_EQ(eventNames(sent), (std::vector<std::string>{"$screen"}));
    const json& properties = sent[0]["properties"];
    EXPECT_EQ(properties["$screen_name"], "Settings");
    EXPECT_EQ(properties["app_name"], "Clikora");
    EXPECT_EQ(properties["$os"], "Linux");
    EXPECT_EQ(properties["$lib"], "clikora-cpp");
    EXPECT_EQ(properties["section"], "general");
    EXPECT_EQ(properties["count"], 3);
}

TEST_F(PostHogTrackerTest, IdentifyNestsItsPropertiesUnderSet) {
    startUp();
    tracker->identify();
    tracker->identify({{"plan", "pro"}});
    clock.advance(1);
    const json sent = batch(2);
    ASSERT_EQ(eventNames(sent), (std::vector<std::string>{"$identify", "$identify"}));
    EXPECT_FALSE(sent[0]["properties"].contains("$set"));
    EXPECT_EQ(sent[1]["properties"]["$set"], (json{{"plan", "pro"}}));
    EXPECT_FALSE(sent[1]["properties"].contains("plan"));
}

TEST_F(PostHogTrackerTest, TheStoredIdentifierIsUsedTrimmedOrReplacedWhenBlank) {
    struct Case {
        const char* name;
        std::optional<platform::PropertyValue> stored;
        std::optional<std::string> used;  // none: a new lower-case UUID
    };
    const Case cases[] = {
        {"stored with blanks", platform::PropertyValue(" Abc-123 \n"), "Abc-123"},
        {"only blanks", platform::PropertyValue("  \t "), std::nullopt},
        {"empty", platform::PropertyValue(""), std::nullopt},
        {"nothing stored", std::nullopt, std::nullopt},
    };
    tracker.reset();
    std::size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            defaults.set(PostHogTracker::distinctIDKey, *c.stored);
        } else {
            defaults.remove(PostHogTracker::distinctIDKey);
        }
        auto fresh = makeTracker();
        fresh->setup();
        const std::string id = batch(++requests)[0]["distinct_id"];
        if (c.used) {
            EXPECT_EQ(id, *c.used);
            EXPECT_EQ(defaults.object(PostHogTracker::distinctIDKey), c.stored);
        } else {
            EXPECT_TRUE(std::regex_match(id, kLowerCaseUuid)) << id;
            EXPECT_EQ(defaults.string(PostHogTracker::distinctIDKey), id);
        }
    }
}

}  // namespace
}  // namespace clikora::testing
