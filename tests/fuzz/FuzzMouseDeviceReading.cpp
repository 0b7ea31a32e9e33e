// A mouse's HID properties, registry entries and elements come from the device and its driver
// in the kernel: whatever they hold, reading them and building the device list neither crashes
// nor answers out of range, and no identifier is listed twice.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "FuzzInput.h"
#include "devices/MouseDeviceManager.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/VirtualClock.h"

using namespace clikora;
using platform::PropertyValue;

namespace {

class Input : public fuzz::Input {
public:
    using fuzz::Input::Input;
    PropertyValue value() {
        switch (byte() % 5) {
            case 0:
                return integer();
            case 1:
                return static_cast<double>(integer()) / 7.0;
            case 2:
                return byte() % 2 == 0;
            case 3:
                return text();
            default:
                return platform::Bytes{byte(), byte()};
        }
    }
};

const char* const kKeys[] = {
    "VendorID",
    "ProductID",
    "LocationID",
    "Transport",
    "Product",
    "Manufacturer",
    "SerialNumber",
    "PhysicalDeviceUniqueID",
    "DeviceAddress",
    "Built-In",
    "VersionNumber",
    "MaxFeatureReportSize",
    "MaxOutputReportSize",
    "BatteryPercent",
    "BatteryLevel",
    "DPI",
    "MouseDPI",
    "PrimaryUsagePage",
};

PropertyValue::Dictionary dictionary(Input& in) {
    PropertyValue::Dictionary result;
    for (int count = in.byte() % 8; count > 0; --count) {
        result.insert_or_assign(kKeys[in.byte() % std::size(kKeys)], in.value());
    }
    return result;
}

platform::sim::VirtualHidDeviceDescription description(Input& in) {
    platform::sim::VirtualHidDeviceDescription d;
    d.properties = dictionary(in);
    d.properties.insert_or_assign("PrimaryUsagePage", 1);
    d.properties.insert_or_assign("PrimaryUsage", 2);
    for (int count = in.byte() % 4; count > 0; --count) {
        d.elements.push_back(
            {{in.byte(), in.byte() % 2 ? 6u : 9u, in.byte() % 2 ? 0x20u : in.byte(), in.integer(),
              in.integer()},
             in.integer(),
             in.byte() % 3 ? platform::HidStatus::success : platform::HidStatus::error});
    }
    d.registryParents.push_back(dictionary(in));
    d.registryChildren.push_back(dictionary(in));
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::sim::VirtualClock clock;
    static platform::ThreadRunLoop loop(clock);
    static platform::sim::SimHidBus bus(loop, clock);
    static platform::sim::MemoryUserDefaults defaults;
    static MouseDeviceManager manager({&bus, loop, clock, defaults, DeviceCatalog{}});

    Input in(data, size);
    std::vector<std::shared_ptr<platform::sim::VirtualHidDevice>> plugged;
    for (int count = 1 + in.byte() % 3; count > 0 && !in.empty(); --count) {
        auto device = bus.plug(description(in));
        if (auto battery = MouseDeviceManager::batteryPercent(*device)) {
            if (*battery < 0 || *battery > 100) std::abort();
        }
        if (auto dpi = MouseDeviceManager::dpi(*device); dpi && *dpi <= 0) std::abort();
        (void)MouseDeviceManager::deviceIdentifier(*device);
        (void)MouseDeviceManager::buttonCount(*device);
        plugged.push_back(std::move(device));
    }
    manager.refresh();
    std::set<std::string> ids;
    for (const auto& device : manager.connectedDevices.get()) {
        if (!ids.insert(device.id).second) std::abort();
    }
    for (const auto& device : plugged) bus.unplug(device);
    manager.refresh();
    clock.settle();
    return 0;
}
