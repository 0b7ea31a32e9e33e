// The smooth-scroll engine's per-frame work and its handling of one wheel event.
//
// Time stands still in these runs (a motion never ends by itself), the frame clock is fired by
// hand and deliveries go to a process that does nothing with them, so what is measured is the
// engine's own work. Allocations made on the measuring thread are counted per operation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "AllocationCounter.h"
#include "Baselines.h"
#include "input/SmoothScrollEngine.h"
#include "platform/SerialQueue.h"
#include "platform/SystemClock.h"
#include "platform/linux/ThreadFrameClock.h"

namespace {

using namespace clikora;

class FrozenClock final : public platform::Clock {
public:
    double now() const override { return 100.0; }
    double wallSeconds() const override { return 1'780'000'000.0; }
    TimerId schedule(double, std::function<void()>) override { return 0; }
    void cancel(TimerId) override {}
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double timeout,
                 const std::function<bool()>& pred) override {
        return cv.wait_for(lock, std::chrono::duration<double>(timeout), pred);
    }
};

class HandFrameClock final : public platform::FrameClock {
public:
    void setFrameCallback(std::function<void()> callback) override {
        callback_ = std::move(callback);
    }
    bool start() override { return running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    void fire() { callback_(); }

private:
    std::function<void()> callback_;
    bool running_ = false;
};

class NullServices final : public platform::EventServices {
public:
    std::unique_ptr<platform::EventTap> createTap(platform::TapLocation, platform::TapPlacement,
                                                  platform::TapOptions, platform::EventMask,
                                                  platform::TapCallback, void*) override {
        return nullptr;
    }
    std::optional<platform::Event> createEvent() override { return platform::Event{}; }
    std::optional<platform::Event> copyEvent(const platform::Event& event) override {
        return event;
    }
    std::optional<platform::Event> createScrollWheelEvent(platform::ScrollEventUnit, std::int32_t,
                                                          std::int32_t) override {
        return std::nullopt;
    }
    std::optional<platform::Event> createKeyboardEvent(std::uint16_t, bool) override {
        return std::nullopt;
    }
    void post(platform::TapLocation, const platform::Event&) override {}
    void postThroughProxy(platform::TapProxy, const platform::Event&) override {}
    void postToPid(std::int32_t, const platform::Event&) override { ++delivered; }
    std::uint64_t combinedSessionFlags() const override { return 0; }
    std::optional<std::string> frontmostApplicationBundleIdentifier() const override {
        return std::nullopt;
    }
    std::shared_ptr<platform::FrameClock> createFrameClock() override { return frames; }

    std::shared_ptr<HandFrameClock> frames = std::make_shared<HandFrameClock>();
    std::atomic<std::uint64_t> delivered{0};
};

struct Rig {
    FrozenClock clock;
    NullServices services;
    SmoothScrollEngine engine{services, clock};

    static platform::Event notch(double points) {
        platform::Event event(platform::EventType::scrollWheel);
        event.setDoubleValue(platform::EventField::scrollPointDeltaAxis1, points);
        event.setIntegerValue(platform::EventField::targetProcessId, 100);
        return event;
    }
    void fire() { services.frames->fire(); }
    // Waits until the post queue has delivered everything and is idle again.
    void drain() {
        engine.dispatchContext().postQueue().sync([] {});
    }
};

// A frame of a motion whose output has died into the dead zone: arithmetic and the filter only.
void BM_FrameWithinDeadZone(benchmark::State& state) {
    Rig rig;
    rig.engine.handle(Rig::notch(10), 50, 0.17);
    for (int i = 0; i < 300; ++i) rig.fire();
    rig.drain();
    const auto before = rig.services.delivered.load();
    const auto allocations = tAllocations;
    for (auto _ : state) rig.fire();
    perOperation(state, tAllocations - allocations);
    state.counters["posts/op"] =
        double(rig.services.delivered.load() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameWithinDeadZone);

// A frame that posts: the snapshot copy of the template and the hand-over to the post queue.
// Only the frame itself is timed. With `framesPerDrain` 1 the queue is asleep before every
// frame, as between real frames, so each hand-over wakes its thread; with 16 it is awake.
void BM_FrameWithPost(benchmark::State& state) {
    const auto framesPerDrain = static_cast<std::size_t>(state.range(0));
    Rig rig;
    const auto feed = [&] { rig.engine.handle(Rig::notch(1e9), 50, 0.02); };
    feed();
    rig.drain();
    const auto before = rig.services.delivered.load();
    std::size_t allocations = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const auto allocationsBefore = tAllocations;
        const auto start = std::chrono::steady_clock::now();
        rig.fire();
        const auto end = std::chrono::steady_clock::now();
        allocations += tAllocations - allocationsBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ++frames;
        if (frames % 512 == 0) feed();
        if (frames % framesPerDrain == 0) rig.drain();
    }
    rig.drain();
    perOperation(state, allocations);
    state.counters["posts/op"] =
        double(rig.services.delivered.load() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameWithPost)->Arg(1)->Arg(16)->UseManualTime();

// The engine's share of a posting frame without the hand-over: the snapshot copy of the
// template and the four field writes.
void BM_PostingSnapshot(benchmark::State& state) {
    Rig rig;
    rig.engine.handle(Rig::notch(10), 50, 0.17);
    rig.drain();
    auto& context = rig.engine.dispatchContext();
    const auto allocations = tAllocations;
    for (auto _ : state) {
        auto snapshot = context.preparePostingSnapshot();
        snapshot->event.setDoubleValue(platform::EventField::scrollPointDeltaAxis1, 3.5);
        snapshot->event.setDoubleValue(platform::EventField::scrollPointDeltaAxis2, 0);
        snapshot->event.setDoubleValue(platform::EventField::scrollIsContinuous, 1.0);
        snapshot->event.setIntegerValue(platform::EventField::sourceUserData,
                                        SmoothScrollEngine::syntheticSmoothEventMarker);
        benchmark::DoNotOptimize(snapshot);
    }
    perOperation(state, tAllocations - allocations);
}
BENCHMARK(BM_PostingSnapshot);

// One wheel event of a gesture in progress: capture of the template, the input arithmetic and
// the check that the frame clock runs.
void BM_Handle(benchmark::State& state) {
    Rig rig;
    const platform::Event event = Rig::notch(10);
    rig.engine.handle(event, 50, 0.17);
    rig.drain();
    const auto allocations = tAllocations;
    for (auto _ : state) benchmark::DoNotOptimize(rig.engine.handle(event, 50, 0.17));
    perOperation(state, tAllocations - allocations);
}
BENCHMARK(BM_Handle);

// Ticks counted on another thread, for the benchmark's thread to wait for one by one.
class Ticks {
public:
    void tick() {
        {
            std::lock_guard guard(mutex_);
            ++count_;
        }
        ticked_.notify_one();
    }
    void awaitNext() {
        std::unique_lock lock(mutex_);
        const std::uint64_t next = count_ + 1;
        ticked_.wait(lock, [&] { return count_ >= next; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ticked_;
    std::uint64_t count_ = 0;
};

// Waits for one tick per iteration after a first one, answering the allocations made in the
// whole process meanwhile.
std::size_t awaitEach(benchmark::State& state, Ticks& ticks) {
    ticks.awaitNext();
    const auto allocations = gAllocations.load();
    for (auto _ : state) ticks.awaitNext();
    return gAllocations.load() - allocations;
}

// The threaded frame clock on the real clock, at 1000 frames a second: one iteration is one
// frame, waited for. Allocations are counted in the whole process (the frame thread and the
// timer thread that wakes it), from the second frame on.
void BM_ThreadFrameClockFrame(benchmark::State& state) {
    platform::linux::ThreadFrameClock frames(platform::SystemClock::shared(), 1000.0);
    Ticks ticks;
    frames.setFrameCallback([&] { ticks.tick(); });
    frames.start();
    const auto made = awaitEach(state, ticks);
    frames.stop();
    perOperation(state, made);
}
BENCHMARK(BM_ThreadFrameClockFrame);

// A repeating timer on a serial queue and the real clock, at 1000 ticks a second, as the zoom
// frames are paced: one iteration is one tick, waited for. Allocations are counted in the whole
// process (the queue and the timer thread), from the second tick on.
void BM_RepeatingTimerTick(benchmark::State& state) {
    platform::SerialQueue queue("bench.timer", platform::SystemClock::shared());
    Ticks ticks;
    auto timer = queue.addTimer(0.001, 0.001, 0, [&] { ticks.tick(); });
    const auto made = awaitEach(state, ticks);
    timer.cancel();
    perOperation(state, made);
}
BENCHMARK(BM_RepeatingTimerTick);

}  // namespace
