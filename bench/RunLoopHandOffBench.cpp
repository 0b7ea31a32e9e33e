// Work handed from another thread to the main run loop, against the bare wake-up of a thread
// asleep on a condition variable (BM_Baseline_ThreadWake), in the same run. Both time the waker's
// side only, with the woken thread asleep again before each hand-off; the context switches of the
// whole process (both threads) are counted per operation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "AllocationCounter.h"
#include "Baselines.h"
#include "BenchDoubles.h"
#include "platform/ThreadRunLoop.h"

namespace {

using namespace clikora;

// The main run loop on a thread of its own; the work counts itself and tells the benchmark.
class LoopThread {
public:
    LoopThread() {
        thread_ = std::thread([this] {
            platform::ThreadRunLoop loop(clock_);
            {
                std::lock_guard guard(mutex_);
                loop_ = &loop;
            }
            served_.notify_all();
            loop.run();
        });
        std::unique_lock lock(mutex_);
        served_.wait(lock, [&] { return loop_ != nullptr; });
    }
    ~LoopThread() {
        loop_->stop();
        thread_.join();
    }

    // What a reader thread does with a batch of events: a pointer's worth of work, which a
    // std::function keeps without allocating.
    void handOff() {
        loop_->post([this] { serve(); });
    }
    // Returns once the work ran and the loop waits again: the work notifies under the lock,
    // which the loop's thread holds until it waits.
    void awaitServed(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        served_.wait(lock, [&] { return servedCount_ >= count; });
    }

private:
    void serve() {
        std::lock_guard guard(mutex_);
        ++servedCount_;
        served_.notify_one();
    }

    bench::HandClock clock_;
    std::mutex mutex_;
    std::condition_variable served_;
    std::uint64_t servedCount_ = 0;
    platform::ThreadRunLoop* loop_ = nullptr;
    std::thread thread_;
};

void BM_RunLoopHandOff(benchmark::State& state) {
    LoopThread loop;
    std::uint64_t served = 0;
    const auto switches = baseline::contextSwitches();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const auto allocationsBefore = tAllocations;
        const auto start = std::chrono::steady_clock::now();
        loop.handOff();
        const auto end = std::chrono::steady_clock::now();
        allocations += tAllocations - allocationsBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        loop.awaitServed(++served);
    }
    baseline::perOperationSwitches(state, baseline::contextSwitches() - switches);
    perOperation(state, allocations);
}
BENCHMARK(BM_RunLoopHandOff)->UseManualTime();

}  // namespace
