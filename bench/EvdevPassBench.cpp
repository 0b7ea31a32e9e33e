// One event of a grabbed mouse from its evdev frame to the frame written to the virtual device,
// through the taps of the input service with click debounce on, on the path where the press is
// far enough from the last one to pass. Against it, in the same run, the no-op: the same frame
// copied straight to the same virtual device.
//
// The kernel is a stand-in whose virtual device keeps only a count of its writes, so what is
// measured is the backend's work: reading the frame, routing the event through the taps,
// translating it back. Allocations made on the measuring thread are counted per event.
//
// Each frame is a button's scan code, the button and a motion, and leaves whole: the writes per
// frame (system calls, one each) are counted.
//
// Then the whole way of a frame as the program takes it: read by the backend's reader thread,
// handed to the main run loop on a thread of its own, routed there and written out, timed from
// the frame's arrival to its write; allocations are counted in the whole process per frame.
#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AllocationCounter.h"
#include "BenchDoubles.h"
#include "fakes/FedEvdevKernel.h"
#include "input/MouseInterceptor.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/EvdevEventServices.h"

namespace {

using namespace clikora;
using bench::HandClock;
using bench::NullAnalytics;
using bench::NullConsole;
using platform::linux::RawEvent;

struct Rig {
    HandClock clock;
    testing::FedEvdevKernel::Feed feed;
    platform::ThreadRunLoop mainLoop{clock};
    platform::linux::EvdevEventServices services{mainLoop, clock,
                                                 std::make_unique<testing::FedEvdevKernel>(feed)};
    SmoothScrollEngine engine{services, clock};
    NullAnalytics analytics;
    NullConsole console;
    MouseInterceptor interceptor{services, mainLoop, engine, analytics, clock, console};

    Rig() {
        interceptor.start({.buttons = {TargetButton{1, 0, 200}}});
        feed.awaitGrab();
    }
    ~Rig() { interceptor.stop(); }
};

constexpr const auto& kPress = testing::kClickPressFrame;
constexpr const auto& kRelease = testing::kClickReleaseFrame;

// The virtual device's write() calls (system calls) per frame.
void writesPerFrame(benchmark::State& state, std::size_t writes) {
    state.counters["writes/frame"] =
        benchmark::Counter(double(writes) / double(state.iterations()));
}

// A debounced button pressed and released a second apart: every event passes.
void BM_EvdevFrameThroughDebouncePass(benchmark::State& state) {
    Rig rig;
    bool down = false;
    const std::size_t writes = rig.feed.writeCount();
    const auto allocations = tAllocations;
    for (auto _ : state) {
        down = !down;
        if (down) rig.clock.wall += 1.0;
        rig.services.routeFrameOnMainLoop(down ? kPress : kRelease);
    }
    perOperation(state, tAllocations - allocations);
    writesPerFrame(state, rig.feed.writeCount() - writes);
    if (rig.feed.writeCount() - writes != std::size_t(state.iterations())) {
        state.SkipWithError("not every frame went out in one write");
    }
}
BENCHMARK(BM_EvdevFrameThroughDebouncePass);

// The same frames written to the same device as they came.
void BM_NoOpFrameCopy(benchmark::State& state) {
    testing::FedEvdevKernel::Feed feed;
    testing::FedEvdevKernel::Device device(feed);
    bool down = false;
    const auto allocations = tAllocations;
    for (auto _ : state) {
        down = !down;
        device.write(down ? kPress : kRelease);
        benchmark::ClobberMemory();
    }
    perOperation(state, tAllocations - allocations);
    writesPerFrame(state, feed.writeCount());
}
BENCHMARK(BM_NoOpFrameCopy);

// The program's parts on a main run loop of their own thread, fed by the reader thread.
class MainLoopThread {
public:
    explicit MainLoopThread(testing::FedEvdevKernel::Feed& feed) : feed_(feed) {
        thread_ = std::thread([this] { run(); });
        feed_.awaitGrab();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return loop_ != nullptr; });
    }
    ~MainLoopThread() {
        loop_->stop();
        thread_.join();
    }

    HandClock clock;

private:
    void run() {
        platform::ThreadRunLoop mainLoop{clock};
        {
            platform::linux::EvdevEventServices services{
                mainLoop, clock, std::make_unique<testing::FedEvdevKernel>(feed_)};
            SmoothScrollEngine engine{services, clock};
            NullAnalytics analytics;
            NullConsole console;
            MouseInterceptor interceptor{services, mainLoop, engine, analytics, clock, console};
            interceptor.start({.buttons = {TargetButton{1, 0, 200}}});
            {
                std::lock_guard guard(mutex_);
                loop_ = &mainLoop;
            }
            ready_.notify_all();
            mainLoop.run();
            interceptor.stop();
        }
        mainLoop.runPending();
    }

    testing::FedEvdevKernel::Feed& feed_;
    std::mutex mutex_;
    std::condition_variable ready_;
    platform::ThreadRunLoop* loop_ = nullptr;
    std::thread thread_;
};

// A debounced button pressed and released a second apart, each frame from the kernel's read to
// the virtual device's write.
void BM_EvdevFrameFromReaderThread(benchmark::State& state) {
    testing::FedEvdevKernel::Feed feed;
    MainLoopThread program(feed);
    bool down = false;
    const std::size_t before = feed.writeCount();
    std::size_t written = before;
    const auto allocations = gAllocations.load();
    for (auto _ : state) {
        down = !down;
        if (down) program.clock.wall += 1.0;
        feed.feed(down ? kPress : kRelease);
        feed.awaitWrites(++written);
    }
    perOperation(state, gAllocations.load() - allocations);
    writesPerFrame(state, feed.writeCount() - before);
}
BENCHMARK(BM_EvdevFrameFromReaderThread)->UseRealTime();

}  // namespace
