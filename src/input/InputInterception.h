#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/EventType.h"
#include "platform/Geometry.h"
#include "settings/Config.h"
#include "settings/MouseActivityEvent.h"
#include "settings/TargetButton.h"

namespace clikora {

// The twelve values of the input configuration, in the order the settings store derives them.
struct InputConfiguration {
    std::vector<TargetButton> buttons;
    bool cmdScrollZoomEnabled = false;
    double cmdScrollZoomSensitivity = Config::cmdScrollZoomSensitivity;
    std::uint64_t cmdScrollZoomShortcutFlags = 0x100000;  // Command
    bool mouseWheelOnly = Config::defaultMouseWheelOnly;
    bool shiftHorizontalScrollEnabled = false;
    double shiftHorizontalScrollSpeed = Config::smoothScrollSpeed;
    std::uint64_t horizontalScrollShortcutFlags = 0x20000;  // Shift
    bool safariNavigationEnabled = false;
    bool smoothScrollEnabled = false;
    double smoothScrollSpeed = Config::smoothScrollSpeed;
    double smoothScrollSmoothness = Config::smoothScrollSensitivity;

    bool operator==(const InputConfiguration&) const = default;
};

using ActivityHandler = std::function<void(const MouseActivityEvent&)>;
// Button recording: the press's event type, its button number and its screen location.
using DetectionCallback = std::function<void(platform::EventType type, std::int64_t buttonNumber,
                                             platform::Point location)>;

// What the settings store needs of input interception. MouseInterceptor is the real service;
// tests use a recording one. All calls are made on the main thread.
class InputInterception {
public:
    virtual ~InputInterception() = default;

    virtual void start(const InputConfiguration& configuration) = 0;
    virtual void stop() = 0;
    virtual void startDetection(DetectionCallback completion) = 0;
    virtual void stopDetection() = 0;
    // Called on the thread of the taps for every activity report; replaces any earlier handler.
    virtual void setActivityHandler(ActivityHandler handler) = 0;
};

}  // namespace clikora
