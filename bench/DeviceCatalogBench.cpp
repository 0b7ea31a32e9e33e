// What one discovery pass asks the shipped catalog about one device: its quirk and family,
// the driver configuration and the support level, for devices near the start and the end of
// the catalog and for one the catalog does not know. The devices are simulated, so reading a
// property costs what the simulated bus costs.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "AllocationCounter.h"
#include "ShippedCatalog.h"
#include "devices/DeviceCatalog.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualHidDevice.h"

namespace {

using namespace clikora;
using bench::shippedCatalog;
using platform::PropertyValue;

void matchDevice(benchmark::State& state, PropertyValue::Dictionary properties) {
    const auto& catalog = shippedCatalog();
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop(clock);
    platform::sim::VirtualHidDeviceDescription description;
    description.properties = std::move(properties);
    const platform::sim::VirtualHidDevice device(std::move(description), loop, clock);
    const auto allocations = tAllocations;
    for (auto _ : state) {
        auto quirk = catalog.quirk(device);
        auto family = catalog.protocolFamily(device);
        const std::string driver = quirk && quirk->driver ? *quirk->driver
                                   : family               ? family->driver
                                                          : std::string();
        if (!quirk && !driver.empty()) quirk = catalog.quirk(device, driver);
        auto configuration = DeviceCatalog::configuration(driver, family ? &*family : nullptr,
                                                          quirk ? &*quirk : nullptr);
        auto level = catalog.supportLevel(quirk ? &*quirk : nullptr,
                                          driver.empty() ? std::nullopt : std::optional(driver),
                                          "046D:C08B");
        benchmark::DoNotOptimize(configuration);
        benchmark::DoNotOptimize(level);
    }
    perOperation(state, tAllocations - allocations);
}

void BM_MatchLogitechReceiverInterface(benchmark::State& state) {
    matchDevice(state, {{"Transport", "USB"},
                        {"VendorID", 0x046D},
                        {"ProductID", 0xC52B},
                        {"PrimaryUsagePage", 0xFF00},
                        {"PrimaryUsage", 2},
                        {"MaxInputReportSize", 20},
                        {"MaxOutputReportSize", 20},
                        {"LocationID", 0x14100000}});
}
BENCHMARK(BM_MatchLogitechReceiverInterface);

void BM_MatchSteelSeriesMouse(benchmark::State& state) {
    matchDevice(state, {{"Transport", "USB"},
                        {"VendorID", 0x1038},
                        {"ProductID", 0x1848},
                        {"PrimaryUsagePage", 1},
                        {"PrimaryUsage", 2},
                        {"MaxInputReportSize", 8},
                        {"LocationID", 0x14200000}});
}
BENCHMARK(BM_MatchSteelSeriesMouse);

void BM_MatchUnknownMouse(benchmark::State& state) {
    matchDevice(state, {{"Transport", "Bluetooth"},
                        {"VendorID", 0x045E},
                        {"ProductID", 0x0821},
                        {"PrimaryUsagePage", 1},
                        {"PrimaryUsage", 2},
                        {"LocationID", 0x3A00}});
}
BENCHMARK(BM_MatchUnknownMouse);

}  // namespace
