#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "drivers/logitech/LogitechHIDPPInterface.h"
#include "fakes/SimHidWorld.h"
#include "platform/SerialQueue.h"
#include "platform/sim/SimReportDescriptors.h"
#include "platform/sim/mice/SimHidppMouse.h"
#include "platform/sim/mice/SimHidppReceiver.h"

namespace clikora::testing {

using platform::Bytes;
using platform::sim::SimHidppMouse;
using platform::sim::SimHidppMouseSpec;

inline constexpr std::int64_t kLocation = 0x14100000;

// A mouse with every feature the driver reads, in a table order of its own.
inline SimHidppMouseSpec fullMouse() {
    SimHidppMouseSpec spec;
    spec.name = "G502 X PLUS";
    spec.transports = 0x0C;
    spec.modelIDs = {0x4099, 0xC095};
    spec.features = {0x0003, 0x0005, 0x1004, 0x2202, 0x2201, 0x8061, 0x8060};
    spec.dpiRanges = {{400, 100, 1600}, {3200, 0, 0}};
    spec.dpi = 800;
    spec.dpiY = 800;
    spec.rateIndexes = 0x0049;
    spec.rateIndex = 3;
    spec.rateIntervals = 0x8B;
    spec.rateIntervalMs = 1;
    spec.batteryPercent = 64;
    return spec;
}

// The simulated bus, the device I/O queue and a HID++ interface on one simulated device.
// Driver calls run on the queue, as in the program; replies reach the interface through the
// test thread's run loop, which the virtual clock drains.
class HidppRig {
public:
    SimHidWorld world;
    platform::SerialQueue queue{"device-io", world.clock};
    std::shared_ptr<platform::sim::VirtualHidDevice> device;
    std::shared_ptr<LogitechHIDPPInterface> interface;

    ~HidppRig() {
        interface.reset();
        world.clock.settle();
    }

    void plug(std::shared_ptr<platform::sim::HidProtocolModel> model,
              std::set<std::uint16_t> blacklist = {}) {
        device = world.bus.plug(platform::sim::describedSimDevice(
            platform::sim::recordedReportDescriptor("logitech-c547-lightspeed-receiver-if2-hidpp"),
            {{"VendorID", 0x046D}, {"ProductID", 0xC547}, {"LocationID", kLocation}}));
        device->setModel(std::move(model));
        interface = LogitechHIDPPInterface::make(device, std::move(blacklist), {world.clock});
    }

    // A mouse on a cable; returns its firmware.
    std::shared_ptr<SimHidppMouse> plugDirect(SimHidppMouseSpec spec = fullMouse(),
                                              std::set<std::uint16_t> blacklist = {}) {
        auto mouse = std::make_shared<SimHidppMouse>(std::move(spec));
        direct = std::make_shared<platform::sim::SimHidppDirectModel>(mouse);
        plug(direct, std::move(blacklist));
        return mouse;
    }

    std::shared_ptr<platform::sim::SimHidppReceiver> plugReceiver() {
        receiver = std::make_shared<platform::sim::SimHidppReceiver>();
        plug(receiver);
        return receiver;
    }

    // Runs `work` on the device I/O queue and lets virtual time pass, one reply time-out at a
    // time, until it is done.
    template <typename Work>
    auto io(Work&& work) -> decltype(work()) {
        std::optional<decltype(work())> result;
        std::atomic<bool> done{false};
        queue.post([&] {
            result.emplace(work());
            done = true;
        });
        world.clock.settle();
        while (!done) world.clock.advance(LogitechHIDPPInterface::kReplyTimeout);
        return std::move(*result);
    }

    // The frames the device received from `from` on.
    std::vector<Bytes> sent(std::size_t from = 0) const {
        std::vector<Bytes> frames;
        const auto all = device->receivedReports();
        for (std::size_t i = from; i < all.size(); ++i) frames.push_back(all[i].bytes);
        return frames;
    }
    std::size_t mark() const { return device->receivedReports().size(); }

    // Every frame sent, the same function header written out whole: 11 DD FF 0s ... params.
    static Bytes frame(std::uint8_t device, std::uint8_t feature, std::uint8_t functionByte,
                       Bytes params = {}) {
        Bytes bytes(20, 0);
        bytes[0] = 0x11;
        bytes[1] = device;
        bytes[2] = feature;
        bytes[3] = functionByte;
        for (std::size_t i = 0; i < params.size() && i < 16; ++i) bytes[4 + i] = params[i];
        return bytes;
    }

    std::shared_ptr<platform::sim::SimHidppDirectModel> direct;
    std::shared_ptr<platform::sim::SimHidppReceiver> receiver;
};

inline MouseDeviceTarget mouseTarget(platform::HidDeviceRef device, std::string identifier,
                                     std::optional<std::int64_t> productID,
                                     std::string productName) {
    return {std::move(device), std::move(identifier),  0x046D,
            productID,         std::move(productName), kLocation};
}

}  // namespace clikora::testing
