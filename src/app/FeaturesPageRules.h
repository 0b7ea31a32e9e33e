#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventType.h"
#include "platform/Geometry.h"
#include "settings/TargetButton.h"

namespace clikora {

class AppState;
class InputInterception;
namespace platform {
class RunLoop;
}

// The five cards of the Features page, top to bottom.
enum class FeatureCard { clickDebounce, zoom, smoothScroll, horizontalScroll, safariNavigation };

namespace features {

// Whether a card's switch can be flipped: zooming is stored even without the permission, the
// others wait for it. The card's other controls are never disabled.
bool switchEnabled(FeatureCard card, bool accessibilityGranted);
// Whether the card shows more than its header row.
bool showsSettings(FeatureCard card, bool featureOn);

// One press of a delay stepper: a step up or down, kept within the allowed delays. A stored
// delay off the step grid moves by a whole step from where it is.
std::int64_t steppedDelay(std::int64_t delayMs, int direction);

// A custom-value slider over [minimum, maximum] with whole-number positions; its ends give
// exactly the bounds, whatever the floating-point rounding in between.
struct SliderScale {
    double minimum;
    double maximum;
    static constexpr int steps = 1000;

    int position(double value) const;
    double value(int position) const;
};

// The value label of a custom number: printf-style fixed decimals, always with a point.
std::string fixedText(double value, int decimals);

// Whether a recorded press becomes a new row: it must not be the press on the stop label, and
// a button with the same identifier (whatever its delay) is listed once.
std::optional<TargetButton> recordedButton(const std::vector<TargetButton>& listed,
                                           platform::EventType type, std::int64_t buttonNumber,
                                           platform::Point location,
                                           const std::optional<platform::Rect>& stopLabel);

// Button recording: starts and stops the input service's detection with the store's flag and
// appends each new pressed button. `stopLabel` answers where the stop label is on the screen now
// (absent when it is not shown); it is asked at each press, so a window moved since the label
// was last laid out still excludes the press that stops recording. Main thread only.
class ButtonRecording {
public:
    using StopLabelFrame = std::function<std::optional<platform::Rect>()>;

    ButtonRecording(AppState& appState, InputInterception& interceptor, platform::RunLoop& mainLoop,
                    StopLabelFrame stopLabel);
    ~ButtonRecording();
    ButtonRecording(const ButtonRecording&) = delete;
    ButtonRecording& operator=(const ButtonRecording&) = delete;

    void toggle();

private:
    void handlePress(platform::EventType type, std::int64_t buttonNumber, platform::Point location);
    void refreshStopLabelFrame();

    struct Lifetime {
        ButtonRecording* owner;
    };
    AppState& appState_;
    InputInterception& interceptor_;
    platform::RunLoop& mainLoop_;
    StopLabelFrame stopLabel_;
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace features
}  // namespace clikora
