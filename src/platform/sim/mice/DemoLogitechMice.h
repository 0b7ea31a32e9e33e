#pragma once

#include "platform/sim/SimHidBus.h"

namespace clikora {

// Plugs a HID++ 2.0 mouse on a cable and a receiver with one paired HID++ 2.0 mouse into the
// simulated bus, each as a pointer interface and a vendor interface at one location.
void plugDemoLogitechMice(platform::sim::SimHidBus& bus);

}  // namespace clikora
