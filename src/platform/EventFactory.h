#pragma once

#include <cstdint>

#include "platform/Event.h"
#include "platform/EventServices.h"

namespace clikora::platform {

// Events as every backend creates them. Lines fill the line, fixed-point and point deltas (ten
// points a line); pixels fill the point deltas and mark the event continuous.
Event makeScrollWheelEvent(ScrollEventUnit unit, std::int32_t wheel1, std::int32_t wheel2);
Event makeKeyboardEvent(std::uint16_t keyCode, bool keyDown);

}  // namespace clikora::platform
