#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EmulatedUsbDevice.h"
#include "UmockdevTestbed.h"
#include "devices/MouseDeviceManager.h"
#include "platform/SystemClock.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/HidrawHidService.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/MemoryUserDefaults.h"

namespace clikora::test {

// The device manager as the program wires it on Linux (the hidraw backend on udev and the
// kernel's nodes, the shipped catalog), in a umockdev test bed whose USB devices the test plugs.
// Time is real: the backend's reader threads and the emulated kernel run on their own, so
// waits are on conditions with a bound, never on time.
struct HidrawWorld {
    // First made, last gone: nothing may read the machine's /sys.
    UmockdevTestbed testbed;
    KernelNumbers numbers;
    std::vector<std::unique_ptr<EmulatedUsbDevice>> plugged;
    platform::SystemClock& clock = platform::SystemClock::shared();
    platform::ThreadRunLoop loop{clock};
    platform::sim::MemoryUserDefaults defaults;
    platform::sim::MemoryBundle bundle;
    std::unique_ptr<platform::linux::HidrawHidService> hid;
    std::unique_ptr<MouseDeviceManager> manager;

    static constexpr double kBound = 10.0;

    HidrawWorld() {
        bundle.setResourcesPath(CLIKORA_RESOURCES);
        testbed.setChangeListener([this] { loop.post([] {}); });
    }
    ~HidrawWorld() {
        manager.reset();
        hid.reset();
        testbed.setChangeListener(nullptr);
    }

    void start() {
        hid = std::make_unique<platform::linux::HidrawHidService>(loop);
        manager = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
            hid.get(), loop, clock, defaults, DeviceCatalog::bundled(bundle), nullptr});
    }

    EmulatedUsbDevice& plug(EmulatedUsbDevice::Identity identity) {
        plugged.push_back(
            std::make_unique<EmulatedUsbDevice>(testbed, numbers, std::move(identity)));
        return *plugged.back();
    }

    bool waitFor(const std::function<bool()>& condition, double bound = kBound) {
        return loop.runUntil(condition, bound);
    }

    // For what the emulated kernel sees without telling anybody (a node closed): asks again
    // every few milliseconds, within the bound.
    bool pollFor(const std::function<bool()>& condition, double bound = kBound) {
        const double end = clock.now() + bound;
        while (!condition()) {
            if (clock.now() > end) return false;
            loop.runUntil([] { return false; }, 0.005);
        }
        return true;
    }

    const MouseDevice* mouse(std::int64_t vendor, std::int64_t product) const {
        for (const auto& device : manager->connectedDevices.get()) {
            if (device.vendorID == vendor && device.productID == product) return &device;
        }
        return nullptr;
    }
    // Manages the mouse and watches it as its page in the window does, which reads all of its
    // metrics through its driver, once a second.
    void watch(const std::string& id) {
        manager->addDevice(id);
        manager->setDevicePageUpdatesEnabled(true);
        manager->setLiveUpdateDeviceID(id);
    }
    // Waits until the mouse is listed and `holds` is true of it; none when that never came.
    const MouseDevice* waitForMouse(
        std::int64_t vendor, std::int64_t product,
        const std::function<bool(const MouseDevice&)>& holds = [](const MouseDevice&) {
            return true;
        }) {
        const bool held = waitFor([&] {
            const auto* found = mouse(vendor, product);
            return found && holds(*found);
        });
        return held ? mouse(vendor, product) : nullptr;
    }
};

}  // namespace clikora::test
