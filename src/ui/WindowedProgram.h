#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/SettingsFileNotice.h"

class QWidget;

namespace clikora::platform {
class Clock;
class RunLoop;
namespace linux {
class InstanceChannel;
}
}  // namespace clikora::platform

namespace clikora {
class ApplicationAppearance;
class InputInterception;
class VornellApp;
class WindowApplication;
}  // namespace clikora

namespace clikora::ui {

// The windowed program on Qt: the QApplication, its event loop as the main run loop, the main
// window and the application's events, for the start-up to build the stores on. Main thread.
class WindowedProgram {
public:
    WindowedProgram(int& argc, char** argv, platform::Clock& clock);
    ~WindowedProgram();
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    platform::RunLoop& mainLoop();
    ApplicationAppearance& appearance();
    WindowApplication& application();

    // Sets up the owned objects, puts the main window on screen, tells the delegate that
    // launching finished, listens on `channel` (when given) for later starts, and runs until
    // stop(). The delegate hears of the end before this returns the loop's status. Button
    // recording on the Features page goes to `interceptor`.
    int run(VornellApp& app, InputInterception& interceptor,
            platform::linux::InstanceChannel* channel);
    // Ends run(); callable from any thread.
    void stop();

    // For the window tools (screenshots, start-up measurement): called with the main window once
    // run() has put it on screen.
    void setOnLaunched(std::function<void(QWidget& window)> onLaunched) {
        onLaunched_ = std::move(onLaunched);
    }
    // What the start found wrong with the settings file: told once in the window run() shows.
    void setSettingsFileNotice(std::optional<SettingsFileNotice> notice) {
        settingsFileNotice_ = std::move(notice);
    }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::function<void(QWidget&)> onLaunched_;
    std::optional<SettingsFileNotice> settingsFileNotice_;
};

}  // namespace clikora::ui
