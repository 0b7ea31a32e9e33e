#pragma once

#include <memory>
#include <utility>

#include "platform/ThreadRunLoop.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::testing {

// A virtual clock, the test thread's run loop and a HID bus on them, with a shorthand for
// devices that only show properties.
struct SimHidWorld {
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop{clock};
    platform::sim::SimHidBus bus{loop, clock};

    std::shared_ptr<platform::sim::VirtualHidDevice> device(
        platform::PropertyValue::Dictionary properties) {
        platform::sim::VirtualHidDeviceDescription description;
        description.properties = std::move(properties);
        return std::make_shared<platform::sim::VirtualHidDevice>(std::move(description), loop,
                                                                 clock);
    }
};

}  // namespace clikora::testing
