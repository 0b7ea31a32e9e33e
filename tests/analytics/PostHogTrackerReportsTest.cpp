#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "analytics/PostHogTracker.h"
#include "analytics/TrackerFixture.h"
#include "platform/linux/GlibcStackTrace.h"
#include "settings/Config.h"

namespace clikora::testing {
namespace {

using nlohmann::json;
using platform::UncaughtException;

class PostHogTrackerReportsTest : public TrackerTest {
protected:
    static const json& record(const json& event) {
        return event["properties"]["$exception_list"][0];
    }
    static std::vector<std::string> functions(const json& record) {
        std::vector<std::string> names;
        for (const auto& frame : record["stacktrace"]["frames"]) names.push_back(frame["function"]);
        return names;
    }
};

// Innermost first, as the platform gives them.
const std::vector<std::string> kFiveLines = {
    "0   libsystem_kernel.dylib   0x0000000000000001 __pthread_kill + 8",
    "1   Clikora                  0x0000000000000002 PostHogTracker.capture + 12",
    "2   libdispatch.dylib        0x0000000000000003 _dispatch_call_block + 20",
    "3   Clikora                  0x0000000000000004 AppState.updateMouseInterceptor() + 52",
    "4   ClikoraLauncher          0x0000000000000005 start + 4",
};

TEST_F(PostHogTrackerReportsTest, ReportsCarryTypeValueLevelMechanismAndTheQueuesStack) {
    startUp();
    stackTrace.setLines(kFiveLines);
    tracker->captureException(
        ReportedError{"LoginItemError", std::nullopt, "The operation couldn't be completed."});
    tracker->captureException(
        "EventTapError", "Failed to create event tap",
        {{"context", "event_tap"}, {"$exception_level", "debug"}, {"$exception_list", "mine"}});
    tracker->captureException("Verbose", std::string(2000, 'v'), AnalyticsProperties::object(),
                              PostHogExceptionLevel::error, true, false);
    tracker->captureException(ReportedError{"Long", std::string(1500, 'd'), "general"});
    tracker->captureException(ReportedError{"EmptyOwn", std::string(), "general text"});
    clock.advance(1);

    const json sent = batch(2);
    ASSERT_EQ(sent.size(), 5u);
    for (const auto& event : sent) {
        EXPECT_EQ(event["event"], "$exception");
        EXPECT_EQ(event["properties"]["$exception_level"], "error");
        EXPECT_EQ(event["properties"]["app_name"], "Clikora");
        ASSERT_EQ(event["properties"]["$exception_list"].size(), 1u);
        EXPECT_EQ(record(event)["mechanism"], (json{{"type", "generic"}, {"handled", true}}));
    }

    const json& login = record(sent[0]);
    EXPECT_EQ(login["type"], "LoginItemError");
    EXPECT_EQ(login["value"], "The operation couldn't be completed.");
    EXPECT_EQ(login["stacktrace"]["type"], "raw");
    // The 3 innermost lines are the queue's own; the rest outermost first.
    EXPECT_EQ(functions(login),
              (std::vector<std::string>{"start + 4", "AppState.updateMouseInterceptor() + 52"}));
    EXPECT_EQ(login["stacktrace"]["frames"][0], (json{{"filename", "ClikoraLauncher"},
                                                      {"function", "start + 4"},
                                                      {"in_app", true},
                                                      {"platform", "cocoa"}}));

    const json& tap = record(sent[1]);
    EXPECT_EQ(tap["type"], "EventTapError");
    EXPECT_EQ(tap["value"], "Failed to create event tap");
    EXPECT_EQ(sent[1]["properties"]["context"], "event_tap");

    const json& verbose = record(sent[2]);
    EXPECT_EQ(verbose["value"], std::string(2000, 'v'));  // text is sent whole
    EXPECT_FALSE(verbose.contains("stacktrace"));

    EXPECT_EQ(record(sent[3])["value"], std::string(1024, 'd'));
    EXPECT_EQ(record(sent[4])["value"], "general text");
}

TEST_F(PostHogTrackerReportsTest, NoStacktraceWhenTheStackIsNoDeeperThanTheSkippedFrames) {
    startUp();
    stackTrace.setLines({kFiveLines[0], kFiveLines[1], kFiveLines[2]});
    tracker->captureException("Shallow", "three lines");
    clock.advance(1);
    const json sent = batch(2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(record(sent[0]).contains("stacktrace"));
}

TEST_F(PostHogTrackerReportsTest, AnUncaughtExceptionIsSentBeforeTheHookReturns) {
    startUp();
    PostHogTracker::setShared(tracker.get());
    tracker->capture("before_1");
    tracker->capture("before_2");
    stackTrace.raise(
        UncaughtException{"std::runtime_error",
                          "disk on fire",
                          {"0   Clikora   0x01 inner + 1", "1   Clikora   0x02 middle + 2",
                           "2   libc.so   0x03 outer + 3"}});
    // The hook waited for the answer, so the server has the request already.
    ASSERT_EQ(server.requestCount(), 2u);
    const json sent = batch(2);
    ASSERT_EQ(eventNames(sent), (std::vector<std::string>{"before_1", "before_2", "$exception"}));
    EXPECT_EQ(sent[2]["properties"]["$exception_level"], "fatal");
    const json& fatal = record(sent[2]);
    EXPECT_EQ(fatal["type"], "std::runtime_error");
    EXPECT_EQ(fatal["value"], "disk on fire");
    EXPECT_EQ(fatal["mechanism"], (json{{"type", "generic"}, {"handled", false}}));
    EXPECT_EQ(functions(fatal), (std::vector<std::string>{"outer + 3", "middle + 2", "inner + 1"}));

    stackTrace.raise(UncaughtException{"int", std::nullopt, {}});
    stackTrace.raise(UncaughtException{"std::length_error", std::string(1500, 'r'), {}});
    ASSERT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(record(batch(3)[0])["value"], "Uncaught exception");
    EXPECT_FALSE(record(batch(3)[0]).contains("stacktrace"));
    EXPECT_EQ(record(batch(4)[0])["value"], std::string(1024, 'r'));
}

TEST_F(PostHogTrackerReportsTest, TheWaitForAnUnansweredReportIsBounded) {
    startUp();
    PostHogTracker::setShared(tracker.get());
    server.holdResponses();
    std::atomic<bool> returned{false};
    std::thread failing([&] {
        stackTrace.raise(UncaughtException{"std::bad_alloc", "std::bad_alloc", {}});
        returned = true;
    });
    ASSERT_TRUE(server.waitForRequests(2));
    clock.advance(1.4);
    EXPECT_FALSE(returned.load());
    clock.advance(0.1);
    failing.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(PostHogTrackerReportsTest, AFailureOnTheAnalyticsQueueIsNotReportedAndDoesNotWait) {
    startUp();
    PostHogTracker::setShared(tracker.get());
    stackTrace.setLines(kFiveLines);
    // Taking the stack for an ordinary report runs on the queue: fail right there.
    stackTrace.setWhileTakingLines([&] {
        stackTrace.raise(UncaughtException{"std::logic_error", "on the queue", {}});
    });
    tracker->captureException("Ordinary", "reported");
    clock.advance(1);
    const json sent = batch(2);
    ASSERT_EQ(eventNames(sent), (std::vector<std::string>{"$exception"}));
    EXPECT_EQ(record(sent[0])["type"], "Ordinary");
}

TEST_F(PostHogTrackerReportsTest, NothingIsReportedWhileSwitchedOffAndTheHookIsInstalledOnce) {
    startUp();
    PostHogTracker::setShared(tracker.get());
    defaults.set(Config::analyticsTrackingKey, false);
    tracker->setAnalyticsEnabled(false);
    tracker->captureException("Ignored", "while off");
    stackTrace.raise(UncaughtException{"std::runtime_error", "while off", {}});
    clock.advance(2);
    EXPECT_EQ(http.started(), 1u);

    defaults.set(Config::analyticsTrackingKey, true);
    tracker->setAnalyticsEnabled(true);
    clock.settle();
    EXPECT_EQ(stackTrace.installations(), 1);
}

TEST_F(PostHogTrackerReportsTest, NoPathLeavesInAReport) {
    startUp();
    PostHogTracker::setShared(tracker.get());
    const std::pair<std::string, std::string> cases[] = {
        {"Could not write /home/alice/.config/autostart/clikora.desktop: Permission denied",
         "Could not write <path>: Permission denied"},
        {"cannot open '~/.config/clikora/settings.json' (file:///home/alice/x)",
         "cannot open '<path>' (file:<path>)"},
        {"path=./build/x,../y;~alice/z", "path=<path>,<path>;<path>"},
        {"and/or 5 / 2 GNU/Linux ~5 s", "and/or 5 / 2 GNU/Linux ~5 s"},
    };
    for (const auto& [value, sent] : cases) {
        tracker->captureException(ReportedError{"LoginItemError", value, "general"});
        tracker->captureException("Described", value);
    }
    clock.advance(1);
    const json reports = batch(2);
    ASSERT_EQ(reports.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(record(reports[2 * i])["value"], cases[i].second);
        EXPECT_EQ(record(reports[2 * i + 1])["value"], cases[i].second);
    }

    stackTrace.raise(UncaughtException{
        "std::filesystem::filesystem_error",
        "filesystem error: cannot create directory: Permission denied [/home/alice/.config]",
        {"/home/alice/bin/clikora(+0x99) [0x1]"}});
    const json fatal = record(batch(3)[0]);
    EXPECT_EQ(fatal["value"],
              "filesystem error: cannot create directory: Permission denied [<path>]");
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.body.find("alice"), std::string::npos) << request.body;
    }
}

TEST(PostHogTrackerTruncation, CountsUserPerceivedCharacters) {
    const std::string a1023(1023, 'a');
    const std::string combining = "e\xCC\x81";                    // e + U+0301
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // DE
    const std::string family =
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
        "\xF0\x9F\x91\xA7";                                             // woman ZWJ woman ZWJ girl
    const std::string hangul = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8";  // L V T jamo
    std::string manyCombined;
    for (int i = 0; i < 1024; ++i) manyCombined += combining;
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {std::string(1024, 'a'), std::string(1024, 'a')},
        {std::string(1500, 'a'), std::string(1024, 'a')},
        {a1023 + combining + "x", a1023 + combining},
        {a1023 + "\xC3\xA9" + "x", a1023 + "\xC3\xA9"},
        {a1023 + flag + "x", a1023 + flag},
        {a1023 + flag + flag, a1023 + flag},
        {a1023 + family + "x", a1023 + family},
        {a1023 + "\r\n" + "x", a1023 + "\r\n"},
        {a1023 + hangul + "x", a1023 + hangul},
        {manyCombined + "z", manyCombined},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PostHogTracker::truncated(text), expected) << text.size();
    }
}

TEST(PostHogTrackerStackLines, BecomeFramesInEitherLayout) {
    platform::sim::VirtualClock clock;
    platform::sim::MemoryUserDefaults defaults;
    platform::sim::MemoryBundle bundle;
    platform::linux::CurlHttpClient http;
    platform::linux::GlibcStackTrace trace;
    const PostHogTracker tracker(clock, defaults, bundle, http, trace);

    struct Case {
        const char* line;
        const char* filename;
        std::string function;
        bool inApp;
    };
    const Case cases[] = {
        // "<number> <image> <address> <symbol text...>"
        {"3   Clikora   0x0000000100001234 $s7Clikora8AppStateC6updateyyF + 52", "Clikora",
         "$s7Clikora8AppStateC6updateyyF + 52", true},
        {"  12  ClikoraHelperTool  0x01   main   +   4  \n", "ClikoraHelperTool", "main + 4", true},
        {"5   com.quenlow.Tarrowby.Plugin  0x02  -[Plugin run:with:] + 1",
         "com.quenlow.Tarrowby.Plugin", "-[Plugin run:with:] + 1", true},
        {"7   libsystem_kernel.dylib  0x03  __pthread_kill + 8", "libsystem_kernel.dylib",
         "__pthread_kill + 8", false},
        {"1   clikora   0x04 main + 1", "clikora", "main + 1", true},
        {"  0 Foundation 0x04  ", "unknown", "0 Foundation 0x04", false},
        {"   ", "unknown", "", false},
        // glibc: "/path/image(symbol+offset) [address]"
        {"/usr/bin/clikora(_ZN7clikora14PostHogTracker5flushEv+0x1d) [0x55d0c1a2b3c4]", "clikora",
         "clikora::PostHogTracker::flush()+0x1d", true},
        {"/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85) [0x7f0c2a429e40]", "libc.so.6",
         "__libc_start_main+0x85", false},
        {"./clikora(+0x1234) [0x55d0c1a2b3c4]", "clikora", "<path>(+0x1234) [0x55d0c1a2b3c4]",
         true},
        // Paths name folders, and with them the user.
        {"/home/alice/bin/clikora(+0x1234) [0x1]", "clikora", "<path>(+0x1234) [0x1]", true},
        {"4   /home/alice/lib/libfoo.so   0x05   run + 1", "libfoo.so", "run + 1", false},
        {"/home/alice/x 9", "unknown", "<path> 9", false},
        {"/opt/com.quenlow.Tarrowby/libhelper.so(run+0x1) [0x1]", "libhelper.so", "run+0x1", false},
        {"[0x7f0c2a429e40]", "unknown", "[0x7f0c2a429e40]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tracker.parseStackSymbol(c.line), (json{{"filename", c.filename},
                                                          {"function", c.function},
                                                          {"in_app", c.inApp},
                                                          {"platform", "cocoa"}}))
            << c.line;
    }
}

}  // namespace
}  // namespace clikora::testing
