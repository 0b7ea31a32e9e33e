#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "platform/SerialQueue.h"
#include "platform/sim/SimBluetoothWorld.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::testing {

// The answer of a call made on the stand-in device I/O queue, once it returned.
template <class T>
class PendingCall {
public:
    struct State {
        std::mutex mutex;
        std::optional<T> result;
    };
    explicit PendingCall(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool done() const {
        std::lock_guard guard(state_->mutex);
        return state_->result.has_value();
    }
    T value() const {
        std::lock_guard guard(state_->mutex);
        EXPECT_TRUE(state_->result.has_value()) << "the call has not returned";
        return state_->result.value_or(T{});
    }

private:
    std::shared_ptr<State> state_;
};

// A simulated Bluetooth world, a transport on it, and a queue that stands in for the device
// manager's I/O queue, from which the blocking calls are made while the test moves the clock.
class BluetoothWorldFixture : public ::testing::Test {
protected:
    using Mouse = std::shared_ptr<platform::sim::SimBluetoothMouse>;

    platform::sim::VirtualClock clock;
    platform::sim::SimBluetoothWorld world{clock};
    BluetoothBatteryTransport transport{clock, world};
    platform::SerialQueue io{"test.deviceIO", clock};

    static Uuid uuid(std::uint8_t last) {
        std::array<std::uint8_t, 16> bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x47, 0x88,
                                           0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, last};
        return Uuid(bytes);
    }

    Mouse addMouse(std::uint8_t id, std::optional<std::string> name, bool battery, bool vendor,
                   bool systemConnected = true) {
        platform::sim::SimBluetoothMouseDescription description;
        description.identifier = uuid(id);
        description.name = std::move(name);
        description.batteryService = battery;
        description.vendorService = vendor;
        description.systemConnected = systemConnected;
        return world.add(description);
    }

    template <class F>
    auto start(F call) -> PendingCall<decltype(call())> {
        using T = decltype(call());
        auto state = std::make_shared<typename PendingCall<T>::State>();
        io.async([state, call] {
            T result = call();
            std::lock_guard guard(state->mutex);
            state->result = std::move(result);
        });
        clock.settle();
        return PendingCall<T>(state);
    }

    // Makes the call and moves the clock on by `seconds` for it; it must have returned then.
    template <class F>
    auto run(F call, double seconds = 1.0) {
        auto pending = start(call);
        clock.advance(seconds);
        EXPECT_TRUE(pending.done());
        return pending.value();
    }

    std::optional<std::int64_t> battery(const std::optional<Uuid>& identifier,
                                        const std::string& name, double seconds = 1.0) {
        return run([this, identifier, name] { return transport.readBattery(identifier, name); },
                   seconds);
    }

    std::optional<RazerBluetoothMetrics> metrics(
        const std::optional<Uuid>& identifier, const std::string& name,
        MouseDriverMetricFields fields = MouseDriverMetricFields::all, double seconds = 1.0) {
        return run([this, identifier, name,
                    fields] { return transport.readMetrics(identifier, name, fields); },
                   seconds);
    }

    std::vector<std::string> logLabels() const {
        std::vector<std::string> labels;
        for (const auto& entry : transport.probeLog()->entries()) labels.push_back(entry.label);
        return labels;
    }

    std::size_t count(const std::string& label) const {
        const auto labels = logLabels();
        return std::size_t(std::count(labels.begin(), labels.end(), label));
    }
};

}  // namespace clikora::testing
