#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sim/VirtualHidDevice.h"

namespace clikora::platform::sim {

// The report descriptors recorded from real devices, by file name without ".hex"
// (tests/fixtures/hid-descriptors/), built into the program.
const std::vector<std::pair<std::string_view, Bytes>>& recordedReportDescriptors();
// One of them; empty when there is none of that name.
Bytes recordedReportDescriptor(std::string_view name);

// Written here where no recording fits:
// a gaming mouse's pointer interface: 16 buttons, 16-bit motion, a wheel and a tilt wheel;
Bytes gamingPointerReportDescriptor();
// a wireless mouse that reports its battery strength with its motion;
Bytes batteryMouseReportDescriptor();
// a SteelSeries command interface, in the documented shape of one: a vendor collection on
// 0xFFC0 with an input and an output report of `reportBytes` each.
Bytes steelSeriesCommandReportDescriptor(std::size_t reportBytes);

// A simulated device whose HID properties and elements come from its report descriptor, by the
// derivation the hidraw backend uses; `identity` adds the rest (ids, names, transport,
// location). A key the descriptor settles is never taken from `identity`.
VirtualHidDeviceDescription describedSimDevice(const Bytes& descriptor,
                                               PropertyValue::Dictionary identity);

}  // namespace clikora::platform::sim
