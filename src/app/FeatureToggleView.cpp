#include "app/FeatureToggleView.h"

#include <utility>

#include "state/AppState.h"

namespace clikora {

FeatureToggleView::FeatureToggleView(std::string title, AppState& appState, KeyPath featureKeyPath,
                                     std::function<void(bool)> onToggle)
    : title_(std::move(title)),
      appState_(appState),
      featureKeyPath_(featureKeyPath),
      onToggle_(std::move(onToggle)) {}

bool FeatureToggleView::isOn() const {
    return (appState_.*featureKeyPath_).get();
}

Subscription FeatureToggleView::observe(std::function<void(bool)> show) const {
    return (appState_.*featureKeyPath_).subscribe([show = std::move(show)](bool value) {
        show(value);
    });
}

void FeatureToggleView::tap() const {
    if (onToggle_) onToggle_(!isOn());
}

}  // namespace clikora
