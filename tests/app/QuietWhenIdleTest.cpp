// The program as main() wires it, on a virtual clock: once start-up has settled and nothing is
// going on, nothing of it waits for a time to wake up at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include "analytics/PostHogTracker.h"
#include "app/HeadlessApplication.h"
#include "input/MouseInterceptor.h"
#include "input/SmoothScrollEngine.h"
#include "platform/Console.h"
#include "platform/Executor.h"
#include "platform/HttpClient.h"
#include "platform/StackTrace.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::testing {
namespace {

namespace fs = std::filesystem;

// Answers every request at once, as a server that accepts everything would.
class AnsweringHttpClient final : public platform::HttpClient {
public:
    void post(platform::HttpRequest, platform::Executor* queue, Completion completion) override {
        ++requests;
        auto answer = [completion = std::move(completion)] {
            completion(platform::HttpResponse{200, "{}", ""});
        };
        if (queue) {
            queue->post(std::move(answer));
        } else {
            answer();
        }
    }
    bool canParseUrl(std::string_view) const override { return true; }

    std::atomic<int> requests = 0;
};

class NoStackTrace final : public platform::StackTrace {
public:
    std::vector<std::string> currentStackLines() const override { return {}; }
    std::optional<platform::StackLineParts> parseLine(std::string_view) const override {
        return std::nullopt;
    }
    void setUncaughtExceptionHandler(UncaughtExceptionHandler) override {}
};

// One run of the program on settings kept in `folder`, its parts made in main()'s order.
struct Program {
    Program(const fs::path& folder, bool analytics)
        : defaults(folder / "settings.json", {[this] { ++writes; }, &clock}) {
        if (analytics) bundle.setInfo("PostHogProjectToken", "phc_test");
        tracker.setup();
        application.emplace(AppStateDependencies{defaults, loop, interceptor, tracker,
                                                 accessibility, loginItem, console, nullptr});
    }
    ~Program() {
        application->finish();
        application.reset();
        tracker.flush();
    }

    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop{clock};
    std::atomic<int> writes = 0;
    platform::linux::FileUserDefaults defaults;
    platform::sim::MemoryBundle bundle;
    AnsweringHttpClient http;
    NoStackTrace stackTrace;
    PostHogTracker tracker{clock, defaults, bundle, http, stackTrace};
    platform::sim::SimWindowServer windowServer{loop, clock};
    SmoothScrollEngine engine{windowServer, clock};
    platform::RecordingConsole console;
    MouseInterceptor interceptor{windowServer, loop, engine, tracker, clock, console};
    platform::sim::SimAccessibility accessibility{true};
    platform::sim::SimLoginItem loginItem;
    std::optional<HeadlessApplication> application;
};

class QuietWhenIdleTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    static fs::path makeFolder() {
        std::string pattern = ::testing::TempDir() + "clikora-idle-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        return pattern;
    }
    fs::path folder_ = makeFolder();
};

// Start-up may write the settings and send its analytics; after that, with no input coming,
// no timer is set: the settings writer, the tracker's queue, the interceptor and the run loop
// all sleep until something happens.
TEST_F(QuietWhenIdleTest, NoTimerIsSetOnceStartUpHasSettled) {
    struct Case {
        const char* name;
        bool analytics;
        // Applied once the program has started, as a user would in the window.
        std::function<void(AppState&)> change;
    };
    const Case cases[] = {
        {"first run, no feature on, analytics off", false, {}},
        {"first run, analytics on", true, {}},
        {"every feature on", false,
         [](AppState& state) {
             state.targetedButtons.set({TargetButton{1, 0, 200}});
             state.fixDoubleClicksEnabled.set(true);
             state.smoothScrollEnabled.set(true);
             state.cmdScrollZoomEnabled.set(true);
             state.shiftHorizontalScrollEnabled.set(true);
             state.safariNavigationEnabled.set(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(folder_ / "settings.json", ignored);
        Program program(folder_, c.analytics);
        if (c.change) c.change(program.application->state());
        program.clock.advance(10);
        EXPECT_EQ(program.clock.pendingTimerCount(), 0u);
        EXPECT_EQ(program.http.requests > 0, c.analytics);

        // Nothing happens in an idle hour either.
        const int writes = program.writes;
        program.clock.advance(3600);
        EXPECT_EQ(program.writes, writes);
        EXPECT_EQ(program.clock.pendingTimerCount(), 0u);
    }
}

// A start on the settings of an earlier run, with nothing changed, writes nothing and sets no
// timer.
TEST_F(QuietWhenIdleTest, AStartWithNothingChangedWritesNothing) {
    {
        Program first(folder_, false);
        first.clock.advance(10);
    }
    Program second(folder_, false);
    second.clock.advance(10);
    EXPECT_EQ(second.writes, 0);
    EXPECT_EQ(second.clock.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace clikora::testing
