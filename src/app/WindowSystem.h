#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clikora {

// A window's content size in points, width then height.
struct WindowSize {
    double width = 0;
    double height = 0;
    bool operator==(const WindowSize&) const = default;
};

// Regular: a window is up and the program is an ordinary application. Accessory: the program
// lives in the tray alone.
enum class ActivationPolicy { regular, accessory };

class SplitViewController;

// A node of a window's controller tree, searched for the split view that holds the sidebar.
class ViewController {
public:
    virtual ~ViewController() = default;
    // Itself when it is a split view controller.
    virtual SplitViewController* asSplitViewController() { return nullptr; }
    virtual std::vector<ViewController*> childViewControllers() const = 0;
};

// Two or more columns, the sidebar first.
class SplitViewController : public ViewController {
public:
    SplitViewController* asSplitViewController() override { return this; }
    virtual std::size_t splitViewItemCount() const = 0;
    virtual bool isSplitViewItemCollapsed(std::size_t index) const = 0;
    virtual void toggleSidebar() = 0;
};

// What a window tells the store that keeps it.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowWillClose() = 0;
    virtual void windowDidMiniaturize() = 0;
    virtual void windowDidDeminiaturize() = 0;
    virtual void windowDidEndLiveResize() = 0;
};

// A top-level window of the program, as the main-window store drives it.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string identifier() const = 0;
    virtual void setIdentifier(std::string identifier) = 0;
    virtual void setDelegate(WindowDelegate* delegate) = 0;
    // Off: closing only hides the window, which can be shown again.
    virtual void setReleasedWhenClosed(bool released) = 0;
    virtual void setContentMinSize(WindowSize size) = 0;
    virtual void setContentMaxSize(WindowSize size) = 0;
    virtual void setContentSize(WindowSize size) = 0;
    // The size of the content view; none when the window has none.
    virtual std::optional<WindowSize> contentViewSize() const = 0;
    // The content size the window computes from its frame.
    virtual WindowSize contentRectSizeForFrame() const = 0;

    virtual bool isVisible() const = 0;
    virtual bool isMiniaturized() const = 0;
    virtual void deminiaturize() = 0;
    virtual void makeKeyAndOrderFront() = 0;

    virtual ViewController* contentViewController() const = 0;
    // A panel (a floating tool window) is never the main window.
    virtual bool isPanel() const = 0;
    virtual bool hasFirstResponder() const = 0;
    // Sends `action` along the responder chain from the first responder; false when nothing
    // handles it.
    virtual bool tryToPerformOnFirstResponder(std::string_view action) = 0;
};

// The application object as the window store sees it.
class WindowApplication {
public:
    virtual ~WindowApplication() = default;
    // The program's windows, front to back.
    virtual std::vector<Window*> windows() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual void activateIgnoringOtherApps() = 0;
    virtual bool isHidden() const = 0;
};

}  // namespace clikora
