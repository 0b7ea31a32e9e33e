// The dispatcher of the click and scroll taps on its main paths, called as the taps call it.
//
// The event services are inert (taps that exist but see nothing, posts that go nowhere), the
// wall clock moves only when a benchmark moves it, and the console and analytics discard what
// they get, so what is measured is the dispatcher's own work (and, for smooth scrolling, the
// engine's handling of one notch). Allocations made on the measuring thread are counted per
// operation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "AllocationCounter.h"
#include "Baselines.h"
#include "BenchDoubles.h"
#include "TemporaryFolder.h"
#include "input/MouseInterceptor.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimLoginItem.h"
#include "state/AppState.h"

namespace {

using namespace clikora;
using bench::HandClock;
using bench::NullAnalytics;
using bench::NullConsole;
using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::TapProxy;

class HandFrameClock final : public platform::FrameClock {
public:
    void setFrameCallback(std::function<void()>) override {}
    bool start() override { return running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }

private:
    bool running_ = false;
};

class InertSource final : public platform::EventTapSource {
public:
    void addToRunLoop(platform::RunLoop&) override {}
    void removeFromRunLoop(platform::RunLoop&) override {}
};

class InertTap final : public platform::EventTap {
public:
    void enable() override { enabled_ = true; }
    void disable() override { enabled_ = false; }
    bool isEnabled() const override { return enabled_; }
    void invalidate() override { enabled_ = false; }
    bool isValid() const override { return true; }
    std::unique_ptr<platform::EventTapSource> createRunLoopSource() override {
        return std::make_unique<InertSource>();
    }

private:
    bool enabled_ = true;
};

class InertServices final : public platform::EventServices {
public:
    std::unique_ptr<platform::EventTap> createTap(platform::TapLocation, platform::TapPlacement,
                                                  platform::TapOptions, platform::EventMask,
                                                  platform::TapCallback, void*) override {
        return std::make_unique<InertTap>();
    }
    std::optional<Event> createEvent() override { return Event{}; }
    std::optional<Event> copyEvent(const Event& event) override { return event; }
    std::optional<Event> createScrollWheelEvent(platform::ScrollEventUnit, std::int32_t,
                                                std::int32_t) override {
        return std::nullopt;
    }
    std::optional<Event> createKeyboardEvent(std::uint16_t, bool) override { return Event{}; }
    void post(platform::TapLocation, const Event&) override {}
    void postThroughProxy(TapProxy, const Event&) override {}
    void postToPid(std::int32_t, const Event&) override {}
    std::uint64_t combinedSessionFlags() const override { return flags; }
    std::optional<std::string> frontmostApplicationBundleIdentifier() const override {
        return frontmost;
    }
    bool frontmostApplicationMatches(bool (*test)(std::string_view)) const override {
        return test(frontmost);
    }
    std::shared_ptr<platform::FrameClock> createFrameClock() override { return frames; }

    std::shared_ptr<HandFrameClock> frames = std::make_shared<HandFrameClock>();
    std::uint64_t flags = 0;
    // Longer than a short string's inline buffer, as most identifiers are.
    std::string frontmost = "com.example.TextEditorWithALongName";
};

class InertRunLoop final : public platform::RunLoop {
public:
    explicit InertRunLoop(platform::Clock& clock) : clock_(clock) {}
    void post(std::function<void()>) override {}
    bool isCurrent() const override { return true; }
    platform::Clock& clock() const override { return clock_; }

private:
    platform::Clock& clock_;
};

struct Rig {
    HandClock clock;
    InertServices services;
    InertRunLoop mainLoop{clock};
    SmoothScrollEngine engine{services, clock};
    NullAnalytics analytics;
    NullConsole console;
    MouseInterceptor interceptor{services, mainLoop, engine, analytics, clock, console};
    std::size_t reports = 0;

    explicit Rig(const InputConfiguration& configuration) {
        interceptor.setActivityHandler([this](const MouseActivityEvent&) { ++reports; });
        interceptor.start(configuration);
    }

    platform::TapDecision handle(Event& event) {
        return interceptor.handleEvent(TapProxy{}, event.type(), event);
    }

    static Event mouse(EventType type, std::int64_t button) {
        Event event(type);
        event.setIntegerValue(EventField::buttonNumber, button);
        event.setLocation({100, 200});
        return event;
    }
    static Event notch() {
        Event event(EventType::scrollWheel);
        event.setIntegerValue(EventField::scrollDeltaAxis1, 1);
        event.setDoubleValue(EventField::scrollFixedPtDeltaAxis1, 1);
        event.setDoubleValue(EventField::scrollPointDeltaAxis1, 10);
        event.setIntegerValue(EventField::targetProcessId, 100);
        return event;
    }
};

// In memory, or in a file whose timed writes never come (the hand clock fires nothing), so
// that only the caller's side of a change is measured.
std::unique_ptr<platform::UserDefaults> makeDefaults(const TemporaryFolder* file,
                                                     platform::Clock& clock) {
    if (!file) return std::make_unique<platform::sim::MemoryUserDefaults>();
    return std::make_unique<platform::linux::FileUserDefaults>(
        file->path / "settings.json", platform::linux::FileUserDefaults::Options{{}, &clock});
}

// The settings store with its real activity handler installed in `interceptor`, on a main loop
// owned by the thread that makes it. Settings live in memory unless a file is given.
struct StoreWorld {
    explicit StoreWorld(MouseInterceptor& interceptor, const TemporaryFolder* file = nullptr)
        : defaultsOwner(makeDefaults(file, clock)),
          defaults(*defaultsOwner),
          store(AppStateDependencies{defaults, loop, interceptor, analytics, accessibility,
                                     loginItem, console, nullptr}) {}

    HandClock clock;
    platform::ThreadRunLoop loop{clock};
    std::unique_ptr<platform::UserDefaults> defaultsOwner;
    platform::UserDefaults& defaults;
    NullAnalytics analytics;
    platform::sim::SimAccessibility accessibility{true};
    platform::sim::SimLoginItem loginItem;
    NullConsole console;
    AppState store;
};

// The settings store on a thread of its own, as in the program.
class StoreThread {
public:
    explicit StoreThread(MouseInterceptor& interceptor) : interceptor_(interceptor) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return loop_ != nullptr; });
    }
    ~StoreThread() {
        loop_->stop();
        thread_.join();
    }

private:
    void run() {
        StoreWorld world(interceptor_);
        {
            std::lock_guard guard(mutex_);
            loop_ = &world.loop;
        }
        changed_.notify_all();
        world.loop.run();
    }

    MouseInterceptor& interceptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    platform::ThreadRunLoop* loop_ = nullptr;
    std::thread thread_;
};

const InputConfiguration kDebounce{.buttons = {TargetButton{1, 0, 200}, TargetButton{25, 3, 200}}};

// Hands a copy of `model` to the dispatcher per iteration, counting allocations.
void handleEach(benchmark::State& state, Rig& rig, const Event& model) {
    const auto allocations = tAllocations;
    for (auto _ : state) {
        Event event = model;
        benchmark::DoNotOptimize(rig.handle(event));
    }
    perOperation(state, tAllocations - allocations);
}

// Argument 1: the reports go to the settings store's own handler instead of a counter.
std::unique_ptr<StoreThread> handlerFor(benchmark::State& state, Rig& rig) {
    return state.range(0) ? std::make_unique<StoreThread>(rig.interceptor) : nullptr;
}

// A press of a button the click tap sees but that is not debounced: it passes untouched.
void BM_UntargetedPass(benchmark::State& state) {
    Rig rig(kDebounce);
    const Event press = Rig::mouse(EventType::otherMouseDown, 4);
    handleEach(state, rig, press);
}
BENCHMARK(BM_UntargetedPass);

// A press of a debounced button after its delay: recorded, reported and passed.
void BM_AcceptedPress(benchmark::State& state) {
    Rig rig(kDebounce);
    const auto store = handlerFor(state, rig);
    const Event press = Rig::mouse(EventType::leftMouseDown, 0);
    const auto allocations = tAllocations;
    for (auto _ : state) {
        rig.clock.wall += 1.0;
        Event event = press;
        benchmark::DoNotOptimize(rig.handle(event));
    }
    perOperation(state, tAllocations - allocations);
    benchmark::DoNotOptimize(rig.reports);
}
BENCHMARK(BM_AcceptedPress)->ArgName("store")->Arg(0)->Arg(1);

// An early press: copied and held, replacing the one held before.
void BM_HeldPress(benchmark::State& state) {
    Rig rig(kDebounce);
    Event first = Rig::mouse(EventType::leftMouseDown, 0);
    rig.handle(first);
    rig.clock.wall += 0.05;
    const Event press = Rig::mouse(EventType::leftMouseDown, 0);
    handleEach(state, rig, press);
}
BENCHMARK(BM_HeldPress);

// The release of a held press: the press is dropped, reported and printed. Only the release is
// timed; the press that is held before each one is not.
void BM_ReleaseOfHeldPress(benchmark::State& state) {
    Rig rig(kDebounce);
    const auto store = handlerFor(state, rig);
    Event first = Rig::mouse(EventType::leftMouseDown, 0);
    rig.handle(first);
    rig.clock.wall += 0.05;
    const Event press = Rig::mouse(EventType::leftMouseDown, 0);
    const Event release = Rig::mouse(EventType::leftMouseUp, 0);
    std::size_t allocations = 0;
    for (auto _ : state) {
        Event held = press;
        rig.handle(held);
        Event event = release;
        const auto allocationsBefore = tAllocations;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rig.handle(event));
        const auto end = std::chrono::steady_clock::now();
        allocations += tAllocations - allocationsBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    perOperation(state, allocations);
}
BENCHMARK(BM_ReleaseOfHeldPress)->ArgName("store")->Arg(0)->Arg(1)->UseManualTime();

// A wheel notch with smooth scrolling on: handed to the engine, which takes it over.
void BM_SmoothScroll(benchmark::State& state) {
    Rig rig({.buttons = {}, .smoothScrollEnabled = true});
    const Event notch = Rig::notch();
    Event opening = notch;
    rig.handle(opening);  // the gesture's opening boundary goes out here, not in the loop
    rig.engine.dispatchContext().postQueue().sync([] {});
    handleEach(state, rig, notch);
}
BENCHMARK(BM_SmoothScroll);

// A wheel notch without the zoom shortcut while zoom is on and no gesture is open: it passes.
void BM_ScrollPassWithZoomOn(benchmark::State& state) {
    Rig rig({.buttons = {}, .cmdScrollZoomEnabled = true});
    const Event notch = Rig::notch();
    handleEach(state, rig, notch);
}
BENCHMARK(BM_ScrollPassWithZoomOn);

// A side-button press with Safari navigation on while another application is frontmost: the
// frontmost check, then the press passes.
void BM_SideButtonPassWithSafariCheck(benchmark::State& state) {
    Rig rig({.buttons = {}, .safariNavigationEnabled = true});
    const Event press = Rig::mouse(EventType::otherMouseDown, 3);
    handleEach(state, rig, press);
}
BENCHMARK(BM_SideButtonPassWithSafariCheck);

// A wheel notch with the zoom shortcut held while a gesture is open: the notch's first step is
// taken and posted before the tap returns. (The frame timer never fires here.)
void BM_ZoomNotch(benchmark::State& state) {
    Rig rig({.buttons = {}, .cmdScrollZoomEnabled = true});
    rig.services.flags = MouseInterceptor::commandFlag;
    const Event notch = Rig::notch();
    Event opening = notch;
    rig.handle(opening);  // opens the gesture and starts its timer
    handleEach(state, rig, notch);
}
BENCHMARK(BM_ZoomNotch);

// One click recorded by the settings store on its main loop, with the log empty (argument 0; it
// is emptied before each click, untimed) or full (60), and settings in memory (file 0) or in a
// settings file (1).
void BM_RecordedClick(benchmark::State& state) {
    const bool fullLog = state.range(0) > 0;
    std::optional<TemporaryFolder> file;
    if (state.range(1)) file.emplace();
    Rig rig(kDebounce);
    StoreWorld world(rig.interceptor, file ? &*file : nullptr);
    AppState& store = world.store;
    const auto click = MouseActivityEvent::protectedClick(MouseActivityButton::left, 250, 200);
    if (fullLog) {
        for (std::size_t i = 0; i < MouseActivityStats::maxLogEntries; ++i) {
            store.recordMouseActivity(click);
        }
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        if (!fullLog) store.resetMouseActivity();
        world.clock.wall += 0.25;
        const auto allocationsBefore = tAllocations;
        const auto start = std::chrono::steady_clock::now();
        store.recordMouseActivity(click);
        const auto end = std::chrono::steady_clock::now();
        allocations += tAllocations - allocationsBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    perOperation(state, allocations);
    state.counters["log"] = double(store.mouseActivityStats.get().logs.size());
    world.loop.runPending();
}
BENCHMARK(BM_RecordedClick)
    ->ArgNames({"log", "file"})
    ->ArgsProduct({{0, 60}, {0, 1}})
    ->UseManualTime();

}  // namespace
