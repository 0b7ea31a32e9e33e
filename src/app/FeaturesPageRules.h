#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventType.h"
#include "platform/Geometry.h"
#include "platform/WorkItem.h"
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
// appends each new pressed button, except the press that stops recording. That press is told
// apart by where it was: where the display server says where the pointer is (`pointer`), by the
// pointer's position against the stop label (`stopLabel`, asked at each press, so a window
// moved since the label was last laid out still excludes it); and always by the window's own
// press on the label (`windowPressedStopLabel`), since events read below the display server
// carry no position. Without a pointer position a press therefore waits a moment for the
// window's press before it is added. Main thread only.
class ButtonRecording {
public:
    using StopLabelFrame = std::function<std::optional<platform::Rect>()>;
    // Where the pointer is on the screen now; none where the display server does not tell.
    using PointerPosition = std::function<std::optional<platform::Point>()>;
    // How long a press waits for the window's press on the stop label: that one comes through
    // the display server, a little after the device's own report.
    static constexpr double kWindowPressWait = 0.3;

    ButtonRecording(AppState& appState, InputInterception& interceptor, platform::RunLoop& mainLoop,
                    StopLabelFrame stopLabel, PointerPosition pointer = {});
    ~ButtonRecording();
    ButtonRecording(const ButtonRecording&) = delete;
    ButtonRecording& operator=(const ButtonRecording&) = delete;

    void toggle();
    // The window received a press of this button (0 left, 1 right, 2 middle, ...) on the stop
    // label: the same press, reported by input interception before or after, is not recorded.
    void windowPressedStopLabel(std::int64_t buttonNumber);

private:
    struct HeldPress {
        std::uint64_t id;
        platform::EventType type;
        std::int64_t buttonNumber;
        platform::Point location;
        platform::WorkItem decision;
    };
    struct StopLabelPress {
        std::int64_t buttonNumber;
        double time;
    };

    void handlePress(platform::EventType type, std::int64_t buttonNumber, platform::Point location);
    void record(platform::EventType type, std::int64_t buttonNumber, platform::Point location);
    void decideHeld(std::uint64_t id);
    void recordAllHeld();
    void refreshStopLabelFrame();

    struct Lifetime {
        ButtonRecording* owner;
    };
    AppState& appState_;
    InputInterception& interceptor_;
    platform::RunLoop& mainLoop_;
    StopLabelFrame stopLabel_;
    PointerPosition pointer_;
    std::vector<HeldPress> held_;
    std::uint64_t nextHeldID_ = 0;
    // The window's presses on the stop label not yet matched with a reported press.
    std::vector<StopLabelPress> stopLabelPresses_;
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace features
}  // namespace clikora
