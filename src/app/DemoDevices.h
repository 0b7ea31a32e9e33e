#pragma once

#include "platform/sim/SimBluetoothWorld.h"
#include "platform/sim/SimHidBus.h"

namespace clikora {

// The mice of the demo mode: a plain mouse, mice of each vendor protocol on the simulated bus, and
// the Bluetooth mice both in the simulated Bluetooth world and, as the system lists them, on the
// bus.
// A plain wireless mouse without a vendor protocol, its battery in its HID elements (80 %).
platform::sim::VirtualHidDeviceDescription genericWirelessMouse();

void plugDemoMice(platform::sim::SimHidBus& bus, platform::sim::SimBluetoothWorld& bluetooth);

}  // namespace clikora
