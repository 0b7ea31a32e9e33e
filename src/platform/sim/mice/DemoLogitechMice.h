#pragma once

#include <cstdint>

#include "platform/sim/SimHidBus.h"
#include "platform/sim/mice/SimHidppMouse.h"

namespace clikora {

// Plugs a HID++ 2.0 mouse on a cable and a receiver with one paired HID++ 2.0 mouse into the
// simulated bus, each as a pointer interface and a vendor interface at one location.
void plugDemoLogitechMice(platform::sim::SimHidBus& bus);

// The pieces of the demo, for whoever plugs more of them: a Logitech device's pointer or vendor
// interface, the corded mouse and the mouse paired with the receiver.
platform::sim::VirtualHidDeviceDescription logitechInterface(std::int64_t productID,
                                                             const char* product,
                                                             std::int64_t location, bool vendor);
platform::sim::SimHidppMouseSpec demoCordedLogitechMouse();
platform::sim::SimHidppMouseSpec demoWirelessLogitechMouse();

}  // namespace clikora
