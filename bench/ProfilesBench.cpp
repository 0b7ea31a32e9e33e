// A setting changed with one stored profile, and with 1,000: what the change costs the main
// thread, settings in a file whose timed writes never come (the hand clock fires nothing), so
// that the writer's own work stays out of the figure as it stays off the main thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BenchDoubles.h"
#include "StoredSettings.h"
#include "TemporaryFolder.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimLoginItem.h"
#include "settings/Config.h"
#include "state/AppState.h"

namespace {

using namespace clikora;

struct Store {
    explicit Store(std::size_t profiles) {
        bench::storeProfiles(defaults, profiles);
        state = std::make_unique<AppState>(AppStateDependencies{
            defaults, loop, interception, analytics, accessibility, loginItem, console, nullptr});
    }

    bench::HandClock clock;
    platform::ThreadRunLoop loop{clock};
    TemporaryFolder folder;
    platform::linux::FileUserDefaults defaults{
        folder.path / "settings.json", platform::linux::FileUserDefaults::Options{{}, &clock}};
    bench::NullInterception interception;
    bench::NullAnalytics analytics;
    platform::sim::SimAccessibility accessibility{true};
    platform::sim::SimLoginItem loginItem;
    bench::NullConsole console;
    std::unique_ptr<AppState> state;
};

// The custom smooth-scrolling speed moved, as a slider moves it: the active profile is saved and
// the input configuration sent again.
void BM_SettingChange(benchmark::State& state) {
    Store store(std::size_t(state.range(0)));
    double speed = 40;
    const auto allocations = tAllocations;
    for (auto _ : state) {
        speed = speed == 40 ? 60 : 40;
        store.state->smoothScrollCustomSpeed.set(speed);
    }
    perOperation(state, tAllocations - allocations);
    store.loop.runPending();
}
BENCHMARK(BM_SettingChange)->ArgName("profiles")->Arg(1)->Arg(1000);

}  // namespace
