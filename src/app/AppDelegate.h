#pragma once

#include <functional>

namespace clikora::platform {
class RunLoop;
class UserDefaults;
}  // namespace clikora::platform

namespace clikora {

// What the application object tells the program: launching finished, reopened (a second start),
// hidden, unhidden, about to end. Main thread only.
class AppDelegate {
public:
    static constexpr double restoreWindowDelay = 0.1;

    AppDelegate(platform::UserDefaults& defaults, platform::RunLoop& mainLoop,
                std::function<void()> flushAnalytics);

    // After an update relaunch (the flag set), removes the flag and shows the window shortly after.
    void applicationDidFinishLaunching();
    // Always brings the main window back; true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidHide();
    void applicationDidUnhide();
    // Hands the pending analytics to their queue without waiting.
    void applicationWillTerminate();

private:
    platform::UserDefaults& defaults_;
    platform::RunLoop& mainLoop_;
    std::function<void()> flushAnalytics_;
};

}  // namespace clikora
