#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "drivers/MouseDeviceDriver.h"
#include "platform/Clock.h"

namespace clikora {

// What every driver needs besides its device: the clock that stamps its log and times its
// exchanges.
struct MouseDriverEnvironment {
    platform::Clock& clock;
};

// The one place that knows which driver identifiers exist, how each kind is attached to mice
// and how to make one.
class MouseDeviceDriverFactory {
public:
    MouseDeviceDriverFactory() = delete;

    // A driver of that kind for the device; none for an unknown identifier or a device the
    // driver declines.
    static std::shared_ptr<MouseDeviceDriver> make(
        std::string_view driverID, const platform::HidDeviceRef& device,
        const MouseDriverEnvironment& environment,
        const MouseDriverConfiguration& configuration = MouseDriverConfiguration::empty);
    static std::optional<MouseDriverAttachment> attachment(std::string_view driverID);
};

}  // namespace clikora
