#include "app/DemoDevices.h"

namespace clikora {

namespace {

using platform::PropertyValue;
using platform::sim::SimHidElement;
using platform::sim::VirtualHidDeviceDescription;

// A plain USB mouse without a vendor protocol: three buttons, a wheel and a battery-strength
// control, so that it is listed without a driver and shows a battery read from its elements.
VirtualHidDeviceDescription genericWirelessMouse() {
    VirtualHidDeviceDescription description;
    description.properties = {
        {"Product", "Wireless Optical Mouse"},
        {"Manufacturer", "Generic"},
        {"Transport", "USB"},
        {"VendorID", 0x093A},
        {"ProductID", 0x2533},
        {"VersionNumber", 0x0100},
        {"SerialNumber", "DEMO-0001"},
        {"LocationID", 0x14200000},
        {"PrimaryUsagePage", 1},
        {"PrimaryUsage", 2},
        {"MaxInputReportSize", 8},
        {"MaxOutputReportSize", 0},
        {"MaxFeatureReportSize", 0},
    };
    std::uint32_t cookie = 1;
    for (std::uint32_t button = 1; button <= 3; ++button) {
        description.elements.push_back({{cookie++, 9, button, 0, 1}, 0});
    }
    description.elements.push_back({{cookie++, 1, 0x38, -127, 127}, 0});  // wheel
    description.elements.push_back({{cookie++, 6, 0x20, 0, 255}, 204});   // battery, 80 %
    return description;
}

}  // namespace

void plugDemoMice(platform::sim::SimHidBus& bus) {
    bus.plug(genericWirelessMouse());
}

}  // namespace clikora
