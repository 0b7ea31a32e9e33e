#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

#include "app/WindowSystem.h"
#include "platform/WorkItem.h"

class QSplitter;
class QAction;

namespace clikora::platform {
class RunLoop;
}

namespace clikora::ui {

// The main window's frame: the sidebar and the detail column side by side, and the menu with the
// program's commands. The pages come later; this is the window the main-window store drives.
class MainWindowView final : public QMainWindow, public Window {
public:
    // The user's resizing is taken as finished once the size has held this long.
    static constexpr double liveResizeSettleTime = 0.3;
    // How long after an appearance the window waits for the window manager's frame to fit it.
    static constexpr double kFrameWaitSeconds = 1.0;

    struct Commands {
        std::function<void()> checkForUpdates;
        std::function<void()> toggleSidebar;
        std::function<void()> quit;
    };

    MainWindowView(platform::RunLoop& mainLoop, Commands commands);
    ~MainWindowView() override;

    // Called each time the window comes on screen.
    void setOnAppear(std::function<void()> onAppear) { onAppear_ = std::move(onAppear); }
    // Called once, when the window first comes on screen, with the window itself.
    void setOnFirstAppear(std::function<void(Window&)> onFirstAppear) {
        onFirstAppear_ = std::move(onFirstAppear);
    }

    QSplitter* splitter() const { return splitter_; }
    // Puts the root view in place of the frame's own columns; `splitter` is the root view's,
    // whose first column is the sidebar. The window takes `content`.
    void setContentView(QWidget* content, QSplitter& splitter);

    // Window
    std::string identifier() const override { return identifier_; }
    void setIdentifier(std::string identifier) override { identifier_ = std::move(identifier); }
    void setDelegate(WindowDelegate* delegate) override { delegate_ = delegate; }
    void setReleasedWhenClosed(bool released) override;
    void setContentMinSize(WindowSize size) override;
    void setContentMaxSize(WindowSize size) override;
    void setContentSize(WindowSize size) override;
    std::optional<WindowSize> contentViewSize() const override;
    // The largest content the window's screen can show.
    QSize availableContentSize() const;
    WindowSize contentRectSizeForFrame() const override;
    bool isVisible() const override { return QWidget::isVisible(); }
    bool isMiniaturized() const override { return isMinimized(); }
    void deminiaturize() override;
    void makeKeyAndOrderFront() override;
    ViewController* contentViewController() const override;
    bool isPanel() const override { return false; }
    bool hasFirstResponder() const override;
    bool tryToPerformOnFirstResponder(std::string_view action) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ContentController;
    class SidebarSplitController;

    platform::RunLoop& mainLoop_;
    std::string identifier_;
    WindowDelegate* delegate_ = nullptr;
    QSplitter* splitter_ = nullptr;
    std::unique_ptr<SidebarSplitController> splitController_;
    std::unique_ptr<ContentController> contentController_;
    std::function<void()> onAppear_;
    std::function<void(Window&)> onFirstAppear_;
    bool appeared_ = false;
    bool wasMinimized_ = false;
    bool applyingContentSize_ = false;
    platform::WorkItem resizeSettled_;
    // The store's least size, before the screen cut it.
    QSize requestedMinimum_;
    // Where the frame was when the window was closed: it comes back there.
    std::optional<QPoint> closedAt_;
    // From each appearance until the window manager has told the frame (or a moment has
    // passed), the window is fitted to its screen again.
    bool fitPending_ = false;
    platform::WorkItem fitSettled_;

    void fitOnScreen();
    void fitWhenFramed();
    bool frameKnown() const;
};

}  // namespace clikora::ui
