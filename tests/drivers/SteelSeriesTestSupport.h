#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/steelseries/SteelSeriesMouseDriver.h"
#include "fakes/SimHidWorld.h"
#include "platform/SerialQueue.h"
#include "platform/sim/mice/SimSteelSeriesMouse.h"

namespace clikora::testing {

// Bytes from hex pairs ("00 53 0F"), padded with zeros to `size`.
inline platform::Bytes frameOf(std::size_t size, const std::string& hex) {
    platform::Bytes bytes;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair) bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

// A simulated SteelSeries mouse on the bus, a driver for it with its own version cache, and
// the device I/O queue the driver's exchanges run on, all on the virtual clock.
class SteelSeriesWorld : public ::testing::Test {
protected:
    using Fields = MouseDriverMetricFields;

    std::shared_ptr<platform::sim::VirtualHidDevice> plug(
        const std::shared_ptr<platform::sim::SimSteelSeriesMouse>& mouse,
        std::int64_t productID = 0x1720) {
        return platform::sim::plugSimSteelSeriesMouse(world_.bus, mouse, productID, 0x14200000);
    }

    std::shared_ptr<SteelSeriesMouseDriver> driverFor(
        const platform::HidDeviceRef& device,
        const MouseDriverConfiguration& configuration = MouseDriverConfiguration::empty) {
        return SteelSeriesMouseDriver::make(device, configuration, {world_.clock}, cache_);
    }

    static MouseDriverConfiguration version(std::int64_t number) {
        MouseDriverConfiguration configuration;
        configuration.protocolVersion = number;
        return configuration;
    }

    // Runs `work` on the I/O queue and moves the clock until it is done; `finishedAt_` is the
    // virtual time it returned at.
    template <class Work>
    auto run(Work work) {
        using Result = decltype(work());
        std::optional<Result> result;
        std::atomic<bool> done{false};
        double finishedAt = 0;
        io_.async([&] {
            result = work();
            finishedAt = world_.clock.now();
            done = true;
        });
        world_.clock.advance(0);
        for (int step = 0; !done && step < 100000; ++step) world_.clock.advance(0.01);
        EXPECT_TRUE(done) << "the exchange never ended";
        finishedAt_ = finishedAt;
        return *result;
    }

    // Moves the clock to `time` (never back), a hair past it so that a sum of steps cannot
    // land just short.
    void advanceTo(double time) {
        const double now = world_.clock.now();
        if (time > now) world_.clock.advance(time - now + 1e-9);
    }
    double now() const { return world_.clock.now(); }

    // The frames the device received, in order.
    static std::vector<platform::Bytes> frames(const platform::sim::VirtualHidDevice& device) {
        std::vector<platform::Bytes> list;
        for (const auto& report : device.receivedReports()) list.push_back(report.bytes);
        return list;
    }
    static std::vector<double> frameTimes(const platform::sim::VirtualHidDevice& device) {
        std::vector<double> list;
        for (const auto& report : device.receivedReports()) list.push_back(report.time);
        return list;
    }
    static std::vector<std::string> notes(const SteelSeriesMouseDriver& driver) {
        std::vector<std::string> list;
        for (const auto& entry : driver.probeLog()->entries()) {
            if (entry.direction == ProbeLog::Direction::note) list.push_back(entry.label);
        }
        return list;
    }

    SimHidWorld world_;
    platform::SerialQueue io_{"io", world_.clock};
    SteelSeriesVersionCache cache_;
    double finishedAt_ = 0;
};

}  // namespace clikora::testing
