// One discovery pass over 16 mice on the simulated bus with the shipped catalog: eight plain
// mice, four Razer mice behind their vendor interfaces and four Logitech mice behind two
// receivers. The devices are simulated, so reading a property costs what the simulated bus
// costs. The pass's follow-up readings on the device I/O queue are drained outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ShippedCatalog.h"
#include "devices/MouseDeviceManager.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/VirtualClock.h"

namespace {

using namespace clikora;
using bench::shippedCatalog;
using platform::PropertyValue;

void plug(platform::sim::SimHidBus& bus, PropertyValue::Dictionary properties, int buttons) {
    platform::sim::VirtualHidDeviceDescription description;
    description.properties = std::move(properties);
    for (int button = 1; button <= buttons; ++button) {
        description.elements.push_back(
            {{static_cast<std::uint32_t>(button), 9, static_cast<std::uint32_t>(button), 0, 1}, 0});
    }
    bus.plug(std::move(description));
}

void plugMice(platform::sim::SimHidBus& bus) {
    for (int i = 0; i < 8; ++i) {
        plug(bus,
             {{"Product", "Office Mouse " + std::to_string(i)},
              {"Transport", "USB"},
              {"VendorID", 0x093A},
              {"ProductID", 0x2500 + i},
              {"SerialNumber", "P" + std::to_string(i)},
              {"LocationID", 0x14100000 + i * 0x1000},
              {"PrimaryUsagePage", 1},
              {"PrimaryUsage", 2}},
             5);
    }
    for (int i = 0; i < 4; ++i) {
        const std::int64_t location = 0x14500000 + i * 0x1000;
        plug(bus,
             {{"Product", "Razer Mouse"},
              {"Transport", "USB"},
              {"VendorID", 0x1532},
              {"ProductID", 0x0084},
              {"LocationID", location},
              {"MaxFeatureReportSize", 90},
              {"PrimaryUsagePage", 1},
              {"PrimaryUsage", 6}},
             0);
        plug(bus,
             {{"Product", "Razer Mouse"},
              {"Transport", "USB"},
              {"VendorID", 0x1532},
              {"ProductID", 0x0084},
              {"SerialNumber", "R" + std::to_string(i)},
              {"LocationID", location},
              {"PrimaryUsagePage", 1},
              {"PrimaryUsage", 2}},
             5);
    }
    for (int receiver = 0; receiver < 2; ++receiver) {
        const std::int64_t location = 0x14900000 + receiver * 0x1000;
        plug(bus,
             {{"Product", "USB Receiver"},
              {"Transport", "USB"},
              {"VendorID", 0x046D},
              {"ProductID", 0xC52B},
              {"LocationID", location},
              {"MaxOutputReportSize", 20},
              {"PrimaryUsagePage", 0xFF00},
              {"PrimaryUsage", 2}},
             0);
        for (int mouse = 0; mouse < 2; ++mouse) {
            plug(bus,
                 {{"Product", "Wireless Mouse"},
                  {"Transport", "USB"},
                  {"VendorID", 0x046D},
                  {"ProductID", 0x4082 + mouse},
                  {"PhysicalDeviceUniqueID", "L" + std::to_string(receiver * 2 + mouse)},
                  {"LocationID", location},
                  {"PrimaryUsagePage", 1},
                  {"PrimaryUsage", 2}},
                 8);
        }
    }
}

void BM_DiscoveryPassOf16Mice(benchmark::State& state) {
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop(clock);
    platform::sim::SimHidBus bus(loop, clock);
    platform::sim::MemoryUserDefaults defaults;
    plugMice(bus);
    MouseDeviceManager manager({&bus, loop, clock, defaults, shippedCatalog()});
    clock.settle();
    if (manager.connectedDevices.get().size() != 16) std::abort();
    for (auto _ : state) {
        manager.refresh();
        state.PauseTiming();
        clock.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DiscoveryPassOf16Mice)->Unit(benchmark::kMicrosecond);

}  // namespace
