#pragma once

#include "state/AppState.h"

namespace clikora {

// The program without a window: the settings store, started as the window starts it when it
// is shown, and the settings written out at the end.
class HeadlessApplication {
public:
    // Creates the store, then reads the permission again and applies the active profile's
    // settings to interception, as the window does when it comes on screen.
    explicit HeadlessApplication(const AppStateDependencies& dependencies);

    AppState& state() { return state_; }

    // Without a window there is no permission banner: when the permission is missing, ask for it
    // once, which on this platform checks again and prints what is missing and how to grant it.
    void askForMissingPermission();

    // Ends interception and waits until the settings are written. The exit status: 0, or 1 when
    // the settings could not be saved, which is printed.
    int finish();

private:
    AppStateDependencies dependencies_;
    AppState state_;
};

}  // namespace clikora
