#pragma once

#include "platform/sim/SimHidBus.h"

namespace clikora {

// The mice of the demo mode, plugged into the simulated bus at start-up.
void plugDemoMice(platform::sim::SimHidBus& bus);

}  // namespace clikora
