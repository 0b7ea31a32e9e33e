#pragma once

#include <functional>
#include <string>

#include "state/Observable.h"

namespace clikora {

class AppState;

// A switch row of the status menu: a title and a switch that shows one of the store's feature
// switches. It never writes the store itself; a tap hands the opposite value to its action.
class FeatureToggleView {
public:
    using KeyPath = Property<bool> AppState::*;

    static constexpr double width = 260;
    static constexpr double height = 32;

    FeatureToggleView(std::string title, AppState& appState, KeyPath featureKeyPath,
                      std::function<void(bool)> onToggle);

    const std::string& title() const { return title_; }
    KeyPath featureKeyPath() const { return featureKeyPath_; }
    bool isOn() const;

    // Calls `show` with the switch's value at once and again at every write of it, so that the
    // row follows the store while it is shown.
    [[nodiscard]] Subscription observe(std::function<void(bool)> show) const;

    // A tap anywhere in the row.
    void tap() const;

private:
    std::string title_;
    AppState& appState_;
    KeyPath featureKeyPath_;
    std::function<void(bool)> onToggle_;
};

}  // namespace clikora
