// One event of a grabbed mouse from its evdev frame to the frame written to the virtual device,
// through the taps of the input service with click debounce on, on the path where the press is
// far enough from the last one to pass. Against it, in the same run, the no-op: the same frame
// copied straight to the same virtual device.
//
// The kernel is a stand-in whose virtual device keeps only a count, so what is measured is the
// backend's work: reading the frame, routing the event through the taps, translating it back.
// Allocations made on the measuring thread are counted per event.
#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "AllocationCounter.h"
#include "BenchDoubles.h"
#include "input/MouseInterceptor.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/EvdevEventServices.h"

namespace {

using namespace clikora;
using bench::HandClock;
using bench::NullAnalytics;
using bench::NullConsole;
using platform::linux::RawEvent;

struct Counter {
    std::mutex mutex;
    std::condition_variable changed;
    bool deviceReady = false;
    std::size_t written = 0;
    bool woken = false;
};

class CountingDevice final : public platform::linux::UinputDevice {
public:
    explicit CountingDevice(Counter& counter) : counter_(counter) {}
    bool write(std::span<const RawEvent> events) override {
        counter_.written += events.size();
        return true;
    }

private:
    Counter& counter_;
};

class QuietMouse final : public platform::linux::EvdevMouseNode {
public:
    int pollHandle() const override { return 3; }
    platform::linux::DeviceCapabilities capabilities() const override {
        return {{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, {REL_X, REL_Y, REL_WHEEL}};
    }
    bool setGrabbed(bool) override { return true; }
    platform::linux::ReadStatus next(RawEvent&) override {
        return platform::linux::ReadStatus::empty;
    }
    bool isKeyDown(std::uint16_t) const override { return false; }
    bool readKeyState(platform::linux::KeyStateBits& bits) const override {
        bits.fill(0);
        return true;
    }
};

class BenchKernel final : public platform::linux::EvdevKernel {
public:
    explicit BenchKernel(Counter& counter) : counter_(counter) {}
    std::vector<platform::linux::InputNodeInfo> enumerate() override {
        platform::linux::InputNodeInfo mouse;
        mouse.node = "/dev/input/event3";
        mouse.name = "Bench Mouse";
        mouse.mouse = true;
        return {mouse};
    }
    std::unique_ptr<platform::linux::EvdevMouseNode> openMouse(const std::string&) override {
        return std::make_unique<QuietMouse>();
    }
    std::unique_ptr<platform::linux::EvdevKeyboardNode> openKeyboard(const std::string&) override {
        return nullptr;
    }
    std::unique_ptr<platform::linux::UinputDevice> createUinput(
        const std::string&, const platform::linux::DeviceCapabilities&) override {
        std::lock_guard guard(counter_.mutex);
        counter_.deviceReady = true;
        counter_.changed.notify_all();
        return std::make_unique<CountingDevice>(counter_);
    }
    bool startMonitor() override { return true; }
    std::optional<platform::linux::InputNodeChange> nextChange() override { return std::nullopt; }
    void wait(std::span<const int>) override {
        std::unique_lock lock(counter_.mutex);
        counter_.changed.wait(lock, [&] { return counter_.woken; });
        counter_.woken = false;
    }
    void wake() override {
        std::lock_guard guard(counter_.mutex);
        counter_.woken = true;
        counter_.changed.notify_all();
    }

private:
    Counter& counter_;
};

struct Rig {
    HandClock clock;
    Counter counter;
    platform::ThreadRunLoop mainLoop{clock};
    platform::linux::EvdevEventServices services{mainLoop, clock,
                                                 std::make_unique<BenchKernel>(counter)};
    SmoothScrollEngine engine{services, clock};
    NullAnalytics analytics;
    NullConsole console;
    MouseInterceptor interceptor{services, mainLoop, engine, analytics, clock, console};

    Rig() {
        interceptor.start({.buttons = {TargetButton{1, 0, 200}}});
        std::unique_lock lock(counter.mutex);
        counter.changed.wait(lock, [&] { return counter.deviceReady; });
    }
    ~Rig() { interceptor.stop(); }
};

constexpr std::array<RawEvent, 2> kPress = {{{EV_KEY, BTN_LEFT, 1}, {EV_SYN, SYN_REPORT, 0}}};
constexpr std::array<RawEvent, 2> kRelease = {{{EV_KEY, BTN_LEFT, 0}, {EV_SYN, SYN_REPORT, 0}}};

// A debounced button pressed and released a second apart: every event passes.
void BM_EvdevFrameThroughDebouncePass(benchmark::State& state) {
    Rig rig;
    bool down = false;
    const auto allocations = tAllocations;
    for (auto _ : state) {
        down = !down;
        if (down) rig.clock.wall += 1.0;
        rig.services.routeFrameOnMainLoop(down ? kPress : kRelease);
    }
    perOperation(state, tAllocations - allocations);
    std::lock_guard guard(rig.counter.mutex);
    if (rig.counter.written != std::size_t(state.iterations()) * 2) {
        state.SkipWithError("not every event went out");
    }
}
BENCHMARK(BM_EvdevFrameThroughDebouncePass);

// The same frames written to the same device as they came.
void BM_NoOpFrameCopy(benchmark::State& state) {
    Counter counter;
    CountingDevice device(counter);
    bool down = false;
    const auto allocations = tAllocations;
    for (auto _ : state) {
        down = !down;
        device.write(down ? kPress : kRelease);
        benchmark::ClobberMemory();
    }
    perOperation(state, tAllocations - allocations);
}
BENCHMARK(BM_NoOpFrameCopy);

}  // namespace
