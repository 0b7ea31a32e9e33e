// One live pass over four Logitech mice that the menu bar shows, each read through its HID++
// driver for its connection, name, battery, DPI and polling rate: two corded mice and two behind
// one receiver, with the shipped catalog. A pass is timed from its start on the main thread to
// its merge there: the snapshot, the reads on the device I/O queue, every request and reply
// (replies come through the main run loop, as the platform delivers them) and the merge.
//
// The simulated mice answer at once, so no device latency is in the figure. Mice of the other
// vendor protocols are left out: their drivers wait fixed times for the mouse between frames,
// which would be all the figure showed. The clock moves one second per pass, the live cadence,
// so the drivers' own throttles act as they do in use.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <set>

#include "BenchDoubles.h"
#include "ShippedCatalog.h"
#include "devices/MouseDeviceManager.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/mice/DemoLogitechMice.h"
#include "platform/sim/mice/SimHidppReceiver.h"

namespace {

using namespace clikora;
using bench::shippedCatalog;
using platform::sim::SimHidBus;
using platform::sim::SimHidppMouse;

void plugMice(SimHidBus& bus) {
    for (const std::int64_t location : {0x14600000, 0x14610000}) {
        bus.plug(logitechInterface(0xC08B, "G502 HERO Gaming Mouse", location, false));
        auto vendor = bus.plug(logitechInterface(0xC08B, "G502 HERO Gaming Mouse", location, true));
        vendor->setModel(std::make_shared<platform::sim::SimHidppDirectModel>(
            std::make_shared<SimHidppMouse>(demoCordedLogitechMouse())));
    }
    const std::int64_t receiverLocation = 0x14700000;
    auto receiver = std::make_shared<platform::sim::SimHidppReceiver>();
    for (int slot = 1; slot <= 2; ++slot) {
        receiver->pair(slot, std::make_shared<SimHidppMouse>(demoWirelessLogitechMouse()));
        auto mouse = logitechInterface(0x4082, "Wireless Mouse", receiverLocation, false);
        mouse.properties.insert_or_assign("PhysicalDeviceUniqueID", "MX-" + std::to_string(slot));
        bus.plug(std::move(mouse));
    }
    bus.plug(logitechInterface(0xC52B, "USB Receiver", receiverLocation, true))->setModel(receiver);
}

void BM_LivePassOf4MiceWithDrivers(benchmark::State& state) {
    bench::HandClock clock;
    platform::ThreadRunLoop loop(clock);
    SimHidBus bus(loop, clock);
    platform::sim::MemoryUserDefaults defaults;
    plugMice(bus);
    MouseDeviceManager manager({&bus, loop, clock, defaults, shippedCatalog()});
    const auto listed = [&] {
        std::set<std::string> ids;
        for (const auto& device : manager.connectedDevices.get()) {
            if (device.driverActive) ids.insert(device.id);
        }
        return ids;
    };
    if (!loop.runUntil([&] { return listed().size() == 4; })) std::abort();
    const auto ids = listed();
    for (const auto& id : ids) manager.addDevice(id);
    // Starts the first pass, which also finds each mouse's features.
    manager.setMenuBarUpdateDeviceIDs(ids);
    const auto passDone = [&] { return !manager.liveRefreshInProgress(); };
    if (!loop.runUntil(passDone)) std::abort();
    for (const auto& device : manager.connectedDevices.get()) {
        if (!device.dpi) std::abort();
    }

    // What a pass asks of the mice, over ten passes at the live cadence, as a check on the
    // figure; the simulated devices keep a bounded record, so it is counted before the timing.
    const auto sent = [&] {
        std::size_t count = 0;
        for (const auto& device : bus.devices()) count += device->receivedReports().size();
        return count;
    };
    const auto before = sent();
    for (int pass = 0; pass < 10; ++pass) {
        manager.refreshLiveMetrics();
        if (!loop.runUntil(passDone)) std::abort();
        clock.wall += 1.0;
    }
    state.counters["reports"] = double(sent() - before) / 10;

    for (auto _ : state) {
        manager.refreshLiveMetrics();
        if (!loop.runUntil(passDone)) std::abort();
        state.PauseTiming();
        clock.wall += 1.0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LivePassOf4MiceWithDrivers)->Unit(benchmark::kMicrosecond);

}  // namespace
