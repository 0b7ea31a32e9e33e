#include "app/FeaturesPageRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "input/InputInterception.h"
#include "platform/RunLoop.h"
#include "settings/Config.h"
#include "state/AppState.h"

namespace clikora::features {

bool switchEnabled(FeatureCard card, bool accessibilityGranted) {
    return card == FeatureCard::zoom || accessibilityGranted;
}

bool showsSettings(FeatureCard card, bool featureOn) {
    return featureOn && card != FeatureCard::safariNavigation;
}

std::int64_t steppedDelay(std::int64_t delayMs, int direction) {
    const std::int64_t step = direction < 0 ? -Config::debounceStepMs : Config::debounceStepMs;
    return std::clamp(delayMs + step, Config::minDebounceTimeMs, Config::maxDebounceTimeMs);
}

int SliderScale::position(double value) const {
    if (!(maximum > minimum)) return 0;
    const double fraction = (value - minimum) / (maximum - minimum);
    if (!std::isfinite(fraction)) return 0;
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * steps));
}

double SliderScale::value(int position) const {
    if (position <= 0) return minimum;
    if (position >= steps) return maximum;
    return minimum + (maximum - minimum) * double(position) / steps;
}

std::string fixedText(double value, int decimals) {
    // to_chars ignores the process locale, which Qt sets from the environment.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

std::optional<TargetButton> recordedButton(const std::vector<TargetButton>& listed,
                                           platform::EventType type, std::int64_t buttonNumber,
                                           platform::Point location,
                                           const std::optional<platform::Rect>& stopLabel) {
    if (stopLabel && stopLabel->contains(location)) return std::nullopt;
    TargetButton button{platform::raw(type), buttonNumber, Config::defaultDebounceTimeMs};
    const std::string id = button.id();
    const bool known = std::any_of(listed.begin(), listed.end(),
                                   [&](const TargetButton& other) { return other.id() == id; });
    if (known) return std::nullopt;
    return button;
}

ButtonRecording::ButtonRecording(AppState& appState, InputInterception& interceptor,
                                 platform::RunLoop& mainLoop, StopLabelFrame stopLabel,
                                 PointerPosition pointer)
    : appState_(appState),
      interceptor_(interceptor),
      mainLoop_(mainLoop),
      stopLabel_(std::move(stopLabel)),
      pointer_(std::move(pointer)),
      lifetime_(std::make_shared<Lifetime>(Lifetime{this})) {}

ButtonRecording::~ButtonRecording() {
    lifetime_->owner = nullptr;
    for (const auto& press : held_) press.decision.cancel();
}

void ButtonRecording::toggle() {
    // The flag first, so that the button's label changes before interception is asked.
    if (appState_.isDetecting.get()) {
        appState_.isDetecting.set(false);
        interceptor_.stopDetection();
        // The press on the stop label has met the window's press by now; the others count.
        recordAllHeld();
        return;
    }
    stopLabelPresses_.clear();
    for (const auto& press : held_) press.decision.cancel();
    held_.clear();
    appState_.isDetecting.set(true);
    // Leaving the page or closing the window keeps the page, so recording goes on; only at the
    // end of the program is the page gone, and a press still queued then is dropped.
    platform::RunLoop* loop = &mainLoop_;
    std::weak_ptr<Lifetime> lifetime = lifetime_;
    interceptor_.startDetection(
        [loop, lifetime](platform::EventType type, std::int64_t number, platform::Point location) {
            loop->post([lifetime, type, number, location] {
                const auto alive = lifetime.lock();
                if (alive && alive->owner) alive->owner->handlePress(type, number, location);
            });
        });
}

void ButtonRecording::windowPressedStopLabel(std::int64_t buttonNumber) {
    if (!appState_.isDetecting.get()) return;
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const HeldPress& press) {
        return press.buttonNumber == buttonNumber;
    });
    if (held != held_.end()) {
        held->decision.cancel();
        held_.erase(held);
        return;
    }
    stopLabelPresses_.push_back({buttonNumber, mainLoop_.clock().now()});
}

void ButtonRecording::handlePress(platform::EventType type, std::int64_t buttonNumber,
                                  platform::Point location) {
    const double now = mainLoop_.clock().now();
    std::erase_if(stopLabelPresses_, [&](const StopLabelPress& press) {
        return press.time <= now - kWindowPressWait;
    });
    const auto stopPress = std::find_if(
        stopLabelPresses_.begin(), stopLabelPresses_.end(),
        [&](const StopLabelPress& press) { return press.buttonNumber == buttonNumber; });
    if (stopPress != stopLabelPresses_.end()) {
        stopLabelPresses_.erase(stopPress);
        return;
    }
    if (pointer_) {
        if (const auto at = pointer_()) {
            record(type, buttonNumber, *at);
            return;
        }
    }
    // Once recording has ended no press on the label can follow: the stop click came.
    if (!appState_.isDetecting.get()) {
        record(type, buttonNumber, location);
        return;
    }
    const std::uint64_t id = nextHeldID_++;
    auto decision =
        mainLoop_.postAfter(kWindowPressWait, [lifetime = std::weak_ptr<Lifetime>(lifetime_), id] {
            const auto alive = lifetime.lock();
            if (alive && alive->owner) alive->owner->decideHeld(id);
        });
    held_.push_back({id, type, buttonNumber, location, std::move(decision)});
}

void ButtonRecording::decideHeld(std::uint64_t id) {
    const auto held = std::find_if(held_.begin(), held_.end(),
                                   [&](const HeldPress& press) { return press.id == id; });
    if (held == held_.end()) return;
    const HeldPress press = *held;
    held_.erase(held);
    // Recording ended otherwise (a profile change): as with a press still queued then, dropped.
    if (!appState_.isDetecting.get()) return;
    record(press.type, press.buttonNumber, press.location);
}

void ButtonRecording::recordAllHeld() {
    auto held = std::move(held_);
    held_.clear();
    for (const auto& press : held) {
        press.decision.cancel();
        record(press.type, press.buttonNumber, press.location);
    }
}

void ButtonRecording::record(platform::EventType type, std::int64_t buttonNumber,
                             platform::Point location) {
    refreshStopLabelFrame();
    const auto button = recordedButton(appState_.targetedButtons.get(), type, buttonNumber,
                                       location, appState_.stopRecordingButtonFrame.get());
    if (button) appState_.targetedButtons.modify([&](auto& list) { list.push_back(*button); });
}

// Where the stop label is now, not where it was when last laid out: the window may have moved
// since, which moves no widget within it.
void ButtonRecording::refreshStopLabelFrame() {
    if (!stopLabel_) return;
    if (auto frame = stopLabel_()) appState_.stopRecordingButtonFrame.set(*frame);
}

}  // namespace clikora::features
