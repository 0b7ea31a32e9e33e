// The settings store's start with the activity log as the program writes it (60 entries) and
// with a stored log of 100,000 entries: the time to create the store from the stored settings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "BenchDoubles.h"
#include "StoredSettings.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimLoginItem.h"
#include "state/AppState.h"

namespace {

using namespace clikora;

void BM_StoreStartWithStoredLog(benchmark::State& state) {
    platform::sim::MemoryUserDefaults stored;
    bench::storeLog(stored, std::size_t(state.range(0)));
    const auto storedLog = *stored.data("mouseActivityStats");
    bench::HandClock clock;
    platform::ThreadRunLoop loop{clock};
    bench::NullInterception interception;
    bench::NullAnalytics analytics;
    platform::sim::SimAccessibility accessibility{true};
    platform::sim::SimLoginItem loginItem;
    bench::NullConsole console;
    std::size_t allocations = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        platform::sim::MemoryUserDefaults defaults;
        defaults.set("mouseActivityStats", storedLog);
        const auto allocationsBefore = tAllocations;
        const auto start = std::chrono::steady_clock::now();
        auto store = std::make_unique<AppState>(AppStateDependencies{
            defaults, loop, interception, analytics, accessibility, loginItem, console, nullptr});
        const auto end = std::chrono::steady_clock::now();
        allocations += tAllocations - allocationsBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        kept = store->mouseActivityStats.get().logs.size();
        store.reset();
        loop.runPending();
    }
    perOperation(state, allocations);
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_StoreStartWithStoredLog)
    ->ArgName("stored")
    ->Arg(60)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
