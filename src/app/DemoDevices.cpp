#include "app/DemoDevices.h"

#include "platform/sim/SimReportDescriptors.h"
#include "platform/sim/mice/DemoLogitechMice.h"
#include "platform/sim/mice/SimRazerMouse.h"
#include "platform/sim/mice/SimSteelSeriesMouse.h"

namespace clikora {

namespace {

using platform::PropertyValue;
using platform::sim::SimHidElement;
using platform::sim::VirtualHidDeviceDescription;

}  // namespace

// Three buttons, a wheel and a battery-strength control: listed without a driver, with a battery
// read from its elements.
VirtualHidDeviceDescription genericWirelessMouse() {
    auto description = platform::sim::describedSimDevice(
        platform::sim::batteryMouseReportDescriptor(), {
                                                           {"Product", "Wireless Optical Mouse"},
                                                           {"Manufacturer", "Generic"},
                                                           {"Transport", "USB"},
                                                           {"VendorID", 0x093A},
                                                           {"ProductID", 0x2533},
                                                           {"VersionNumber", 0x0100},
                                                           {"SerialNumber", "DEMO-0001"},
                                                           {"LocationID", 0x14100000},
                                                       });
    for (auto& element : description.elements) {
        if (element.element.usagePage == 6 && element.element.usage == 0x20) {
            element.value = 204;  // 80 %
        }
    }
    return description;
}

namespace {

// A Bluetooth mouse as the HID layer lists it; its battery and DPI come over Bluetooth LE.
VirtualHidDeviceDescription bluetoothMouse(std::string_view name, std::int64_t vendor,
                                           std::int64_t product, const Uuid& identifier,
                                           std::int64_t location) {
    // A plain three-button mouse's report descriptor, as recorded from one.
    return platform::sim::describedSimDevice(
        platform::sim::recordedReportDescriptor("pixart-093a-2510-usb-mouse"),
        {
            {"Product", std::string(name)},
            {"Transport", "Bluetooth Low Energy"},
            {"VendorID", vendor},
            {"ProductID", product},
            {"PhysicalDeviceUniqueID", identifier.uuidString()},
            {"LocationID", location},
        });
}

}  // namespace

void plugDemoMice(platform::sim::SimHidBus& bus, platform::sim::SimBluetoothWorld& bluetooth) {
    using Demo = platform::sim::DemoBluetoothMice;
    bus.plug(genericWirelessMouse());
    plugDemoLogitechMice(bus);
    platform::sim::plugDemoRazerMouse(bus);
    platform::sim::plugDemoSteelSeriesMouse(bus);
    platform::sim::plugDemoBluetoothMice(bluetooth);
    bus.plug(bluetoothMouse(Demo::razerName, 0x1532, 0x008E, Demo::razerIdentifier, 0x5A000001));
    bus.plug(
        bluetoothMouse(Demo::genericName, 0x093A, 0x2534, Demo::genericIdentifier, 0x5A000002));
}

}  // namespace clikora
