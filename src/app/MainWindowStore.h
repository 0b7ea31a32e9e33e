#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "app/WindowSystem.h"

namespace clikora::platform {
class RunLoop;
class UserDefaults;
}  // namespace clikora::platform

namespace clikora {

// The keeper of the program's one main window: adopts it, sizes it and remembers its size,
// finds it again, brings it to the front, shows or toggles its sidebar, switches the activation
// policy, and reports whether the window is on screen (the device page's live values follow
// that). Main thread only.
class MainWindowStore final : public WindowDelegate {
public:
    static constexpr const char* windowIdentifier = "main-window";
    static constexpr WindowSize minimumWindowContentSize{760, 600};
    // No limit: a maximised window fills the screen; the pages keep their own reading width.
    static constexpr WindowSize maximumWindowContentSize{std::numeric_limits<double>::max(),
                                                         std::numeric_limits<double>::max()};
    static constexpr WindowSize defaultWindowContentSize{900, 760};
    static constexpr double defaultSizeDelay = 0.1;

    MainWindowStore(WindowApplication& application, platform::UserDefaults& defaults,
                    platform::RunLoop& mainLoop);
    ~MainWindowStore() override;
    MainWindowStore(const MainWindowStore&) = delete;
    MainWindowStore& operator=(const MainWindowStore&) = delete;

    // The process-wide store, which the program's start-up makes and installs; none before.
    static MainWindowStore* shared();
    static void setShared(MainWindowStore* store);

    // The adopted main window. Whoever destroys a window first takes it from the store and ends
    // its delegation.
    Window* window = nullptr;
    std::function<void(bool)> deviceUpdatesVisibilityHandler;

    bool isWindowVisible();
    bool isDevicePageVisible();
    void syncDeviceUpdateVisibility();

    void setWindow(Window* window);
    // Returns at once; the window comes up on the next turn of the main loop.
    void showWindow();
    void showSidebar();
    void toggleSidebar();

    // WindowDelegate
    void windowWillClose() override;
    void windowDidMiniaturize() override;
    void windowDidDeminiaturize() override;
    void windowDidEndLiveResize() override;

    const std::string& windowSizeKey() const { return windowSizeKey_; }

private:
    Window* resolveWindow();
    static bool isMainWindowCandidate(const Window& candidate);
    void configureWindow(Window& target);
    std::optional<WindowSize> storedWindowSize() const;
    void applyDefaultWindowSize();
    void saveWindowSize();
    static SplitViewController* findSplitViewController(ViewController* controller);

    // Runs `work` on the main loop later unless the store is gone by then.
    std::function<void()> whileAlive(std::function<void(MainWindowStore&)> work);

    WindowApplication& application_;
    platform::UserDefaults& defaults_;
    platform::RunLoop& mainLoop_;
    const std::string windowSizeKey_;
    std::shared_ptr<MainWindowStore*> self_;
};

}  // namespace clikora
