#pragma once

// The baselines that a benchmark program's figures are read against: a tap callback that does
// nothing, called as the taps call theirs, and the wake-up of a thread asleep on a condition
// variable. Include from one file of a benchmark program only.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/EventServices.h"

namespace baseline {

// Context switches of the whole process so far, voluntary or not.
inline std::int64_t contextSwitches() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

inline void perOperationSwitches(benchmark::State& state, std::int64_t switches) {
    state.counters["switches/op"] =
        benchmark::Counter(double(switches) / double(state.iterations()));
}

inline clikora::platform::TapDecision noOpCallback(clikora::platform::TapProxy,
                                                   clikora::platform::EventType,
                                                   clikora::platform::Event&, void*) {
    return clikora::platform::TapDecision::pass;
}

// A thread that sleeps until woken, counts the wake-up and sleeps again.
class Sleeper {
public:
    Sleeper() : thread_([this] { run(); }) {}
    ~Sleeper() {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void wake() {
        {
            std::lock_guard guard(mutex_);
            woken_ = true;
        }
        wake_.notify_one();
    }
    // Returns once the thread has served `count` wake-ups and is waiting again: it holds the
    // lock until it waits.
    void awaitServed(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        served_.wait(lock, [&] { return servedCount_ >= count; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return woken_ || stopping_; });
            if (stopping_) return;
            woken_ = false;
            ++servedCount_;
            served_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable served_;
    bool woken_ = false;
    bool stopping_ = false;
    std::uint64_t servedCount_ = 0;
    std::thread thread_;
};

}  // namespace baseline

// A tap callback that does nothing, with the event copy that the dispatcher benchmarks make too.
inline void BM_Baseline_NoOpHandler(benchmark::State& state) {
    clikora::platform::TapCallback callback = &baseline::noOpCallback;
    benchmark::DoNotOptimize(callback);
    const clikora::platform::Event press(clikora::platform::EventType::leftMouseDown);
    for (auto _ : state) {
        clikora::platform::Event event = press;
        benchmark::DoNotOptimize(
            callback(clikora::platform::TapProxy{}, event.type(), event, nullptr));
    }
}
BENCHMARK(BM_Baseline_NoOpHandler);

// Waking a thread that sleeps on a condition variable; only the waker's side is timed, and the
// thread is asleep again before each wake-up. Context switches are those of both threads.
inline void BM_Baseline_ThreadWake(benchmark::State& state) {
    baseline::Sleeper sleeper;
    std::uint64_t woken = 0;
    const auto switches = baseline::contextSwitches();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sleeper.wake();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        sleeper.awaitServed(++woken);
    }
    baseline::perOperationSwitches(state, baseline::contextSwitches() - switches);
}
BENCHMARK(BM_Baseline_ThreadWake)->UseManualTime();
