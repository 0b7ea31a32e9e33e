#include "app/HeadlessApplication.h"

namespace clikora {

HeadlessApplication::HeadlessApplication(const AppStateDependencies& dependencies)
    : dependencies_(dependencies), state_(dependencies) {
    // Start-up alone resumes interception only when it ran at the last exit; the window's check
    // is what starts it on a first run or after a run without the permission.
    state_.checkAccessibility(false);
}

void HeadlessApplication::askForMissingPermission() {
    if (!state_.accessibilityGranted.get()) state_.checkAccessibility(true);
}

int HeadlessApplication::finish() {
    dependencies_.interceptor.stop();
    if (!dependencies_.defaults.synchronize()) {
        dependencies_.console.print(
            "The settings could not be saved; changes of this run are lost.");
        return 1;
    }
    return 0;
}

}  // namespace clikora
