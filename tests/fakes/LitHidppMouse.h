#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sim/SimHidBus.h"
#include "platform/sim/SimReportDescriptors.h"
#include "platform/sim/mice/SimHidppMouse.h"

namespace clikora::testing {

// A corded HID++ mouse, "Lit Mouse", with one LED zone offering `effects`, plugged as its pointer
// and vendor interfaces; the firmware is returned.
inline std::shared_ptr<platform::sim::SimHidppMouse> plugLitHidppMouse(
    platform::sim::SimHidBus& bus, std::vector<std::uint16_t> effects) {
    platform::sim::SimHidppMouseSpec spec;
    spec.name = "Lit Mouse";
    spec.transports = 0x08;
    spec.modelIDs = {0xC08B};
    spec.features = {0x0003, 0x0005, 0x2201, 0x8070};
    spec.dpiRanges = {{800, 0, 0}, {1600, 0, 0}};
    spec.ledZones = {platform::sim::SimLedZone{1, std::move(effects)}};
    auto firmware = std::make_shared<platform::sim::SimHidppMouse>(spec);
    const auto interfaceOf = [](bool vendor) {
        return platform::sim::describedSimDevice(
            vendor ? platform::sim::recordedReportDescriptor(
                         "logitech-c547-lightspeed-receiver-if2-hidpp")
                   : platform::sim::gamingPointerReportDescriptor(),
            {
                {"VendorID", 0x046D},
                {"ProductID", 0xC08B},
                {"Product", "Lit Mouse"},
                {"SerialNumber", "L1"},
                {"Transport", "USB"},
                {"LocationID", 0x14600000},
            });
    };
    auto pointer = interfaceOf(false);
    auto vendor = interfaceOf(true);
    bus.plug(std::move(pointer));
    bus.plug(std::move(vendor))
        ->setModel(std::make_shared<platform::sim::SimHidppDirectModel>(firmware));
    return firmware;
}

}  // namespace clikora::testing
