// The settings file under a stream of changes: how many times it is written, and what a change
// costs its caller.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "TemporaryFolder.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/sim/VirtualClock.h"

namespace {

using clikora::platform::PropertyValue;
using clikora::platform::linux::FileUserDefaults;

// A burst of 100 changes of one setting, `range(0)` milliseconds apart on a virtual clock (10:
// spread over a second), then the clock runs on until the writer is idle. The writes are real
// file writes on the writer's thread; the figure to read is writes per burst.
void BM_BurstOfChanges(benchmark::State& state) {
    constexpr int kChanges = 100;
    const double spacing = double(state.range(0)) / 1000.0;
    TemporaryFolder folder;
    clikora::platform::sim::VirtualClock clock;
    std::atomic<int> writes = 0;
    FileUserDefaults defaults(folder.path / "settings.json",
                              {[&] { writes.fetch_add(1, std::memory_order_relaxed); }, &clock});
    // Settings of a realistic size around the one that changes.
    for (int i = 0; i < 40; ++i) defaults.set("setting " + std::to_string(i), i);
    defaults.synchronize();
    const int before = writes.load();
    std::int64_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            defaults.set("counter", ++value);
            if (spacing > 0) clock.advance(spacing);
        }
        clock.advance(FileUserDefaults::kWriteDelay);
    }
    state.counters["writes/burst"] =
        benchmark::Counter(double(writes.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_BurstOfChanges)->ArgName("ms")->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// One change as its caller sees it: applied in memory, the write left to the writer.
void BM_Change(benchmark::State& state) {
    TemporaryFolder folder;
    clikora::platform::sim::VirtualClock clock;  // the writes never come while measuring
    FileUserDefaults defaults(folder.path / "settings.json", {{}, &clock});
    for (int i = 0; i < 40; ++i) defaults.set("setting " + std::to_string(i), i);
    std::int64_t value = 0;
    for (auto _ : state) defaults.set("counter", ++value);
}
BENCHMARK(BM_Change);

}  // namespace
