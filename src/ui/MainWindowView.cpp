#include "ui/MainWindowView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/SidebarRules.h"
#include "platform/RunLoop.h"

namespace clikora::ui {

namespace {

int toPixels(double points) {
    if (!(points > 0)) return 0;
    return int(std::min(std::round(points), double(QWIDGETSIZE_MAX)));
}

QAction* addCommand(QMenu* menu, const QString& title, const char* objectName,
                    std::function<void()> action) {
    QAction* item = menu->addAction(title);
    item->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] {
        if (action) action();
    });
    return item;
}

}  // namespace

// The sidebar is the splitter's first column; collapsed means it has no width.
class MainWindowView::SidebarSplitController final : public SplitViewController {
public:
    explicit SidebarSplitController(QSplitter& splitter) : splitter_(splitter) {}

    std::vector<ViewController*> childViewControllers() const override { return {}; }
    std::size_t splitViewItemCount() const override { return std::size_t(splitter_.count()); }
    bool isSplitViewItemCollapsed(std::size_t index) const override {
        const QList<int> sizes = splitter_.sizes();
        return index < std::size_t(sizes.size()) && sizes[qsizetype(index)] == 0;
    }
    void toggleSidebar() override {
        QList<int> sizes = splitter_.sizes();
        if (sizes.size() < 2) return;
        const int total = sizes[0] + sizes[1];
        if (sizes[0] == 0) {
            // Back at the width it had when it was hidden.
            sizes[0] = std::min(shownWidth_, total / 2);
            sizes[1] = total - sizes[0];
        } else {
            shownWidth_ = sizes[0];
            sizes[1] = total;
            sizes[0] = 0;
        }
        splitter_.setSizes(sizes);
    }

    static constexpr int kSidebarWidth = int(SidebarWidths{}.defaultWidth);

private:
    QSplitter& splitter_;
    int shownWidth_ = kSidebarWidth;
};

class MainWindowView::ContentController final : public ViewController {
public:
    explicit ContentController(ViewController& split) : split_(split) {}
    std::vector<ViewController*> childViewControllers() const override { return {&split_}; }

private:
    ViewController& split_;
};

MainWindowView::MainWindowView(platform::RunLoop& mainLoop, Commands commands)
    : mainLoop_(mainLoop) {
    setObjectName("mainWindow");
    auto* content = new QWidget(this);
    content->setObjectName("mainContent");
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, content);
    splitter_->setObjectName("mainSplitter");
    splitter_->setChildrenCollapsible(true);
    auto* sidebar = new QWidget(splitter_);
    sidebar->setObjectName("sidebar");
    auto* detail = new QWidget(splitter_);
    detail->setObjectName("detail");
    detail->setAutoFillBackground(true);
    detail->setBackgroundRole(QPalette::Base);
    splitter_->addWidget(sidebar);
    splitter_->addWidget(detail);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({SidebarSplitController::kSidebarWidth, 680});
    layout->addWidget(splitter_);
    setCentralWidget(content);

    // The application menu and the View menu of the window's commands.
    menuBar()->setObjectName("menuBar");
    QMenu* application = menuBar()->addMenu(QStringLiteral("Clikora"));
    application->setObjectName("applicationMenu");
    application->menuAction()->setObjectName("applicationMenuAction");
    addCommand(application, QStringLiteral("Check for Updates..."), "checkForUpdatesAction",
               std::move(commands.checkForUpdates));
    application->addSeparator()->setObjectName("applicationMenuSeparator");
    QAction* quit =
        addCommand(application, QStringLiteral("Quit"), "quitAction", std::move(commands.quit));
    quit->setShortcut(QKeySequence::Quit);
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    view->setObjectName("viewMenu");
    view->menuAction()->setObjectName("viewMenuAction");
    QAction* toggle = addCommand(view, QStringLiteral("Toggle Sidebar"), "toggleSidebarAction",
                                 std::move(commands.toggleSidebar));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));

    splitController_ = std::make_unique<SidebarSplitController>(*splitter_);
    contentController_ = std::make_unique<ContentController>(*splitController_);
}

void MainWindowView::setContentView(QWidget* content, QSplitter& splitter) {
    contentController_.reset();
    splitController_ = std::make_unique<SidebarSplitController>(splitter);
    contentController_ = std::make_unique<ContentController>(*splitController_);
    splitter_ = &splitter;
    setCentralWidget(content);
}

MainWindowView::~MainWindowView() {
    resizeSettled_.cancel();
    fitSettled_.cancel();
}

bool MainWindowView::frameKnown() const {
    return windowHandle() && !windowHandle()->frameMargins().isNull();
}

// Before the window manager has framed the window its frame is unknown, so the size cut to the
// screen left no room for it (the title bar pushed the bottom off a small screen); once it is
// known the window is cut again and its frame put inside the screen's available area, where it
// was when it was closed if it was.
void MainWindowView::fitOnScreen() {
    QScreen* shownOn = screen();
    if (!shownOn) return;
    const QRect available = shownOn->availableGeometry();
    const QSize room = availableContentSize();
    setMinimumSize(requestedMinimum_.boundedTo(room));
    const QSize fitted = size().boundedTo(room);
    if (fitted != size()) {
        applyingContentSize_ = true;
        resize(fitted);
        applyingContentSize_ = false;
    }
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    QRect outer(closedAt_.value_or(pos()), fitted.grownBy(frame));
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    if (outer.topLeft() != pos()) move(outer.topLeft());
}

void MainWindowView::setReleasedWhenClosed(bool released) {
    setAttribute(Qt::WA_DeleteOnClose, released);
}

// What the screen leaves a window for its content: its available area (no panels) less the
// window's frame, once the window manager has told it.
QSize MainWindowView::availableContentSize() const {
    QScreen* shownOn = screen();
    if (!shownOn) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return shownOn->availableGeometry().size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

// Sizes in points are the screen's logical pixels; a size the screen cannot hold is cut to it,
// so that a dense screen at a high scale still shows the whole window and lets it be resized.
void MainWindowView::setContentMinSize(WindowSize size) {
    requestedMinimum_ = QSize(toPixels(size.width), toPixels(size.height));
    setMinimumSize(requestedMinimum_.boundedTo(availableContentSize()));
}

void MainWindowView::setContentMaxSize(WindowSize size) {
    setMaximumSize(toPixels(size.width), toPixels(size.height));
}

void MainWindowView::setContentSize(WindowSize size) {
    applyingContentSize_ = true;
    resize(QSize(toPixels(size.width), toPixels(size.height)).boundedTo(availableContentSize()));
    applyingContentSize_ = false;
}

std::optional<WindowSize> MainWindowView::contentViewSize() const {
    const QWidget* content = centralWidget();
    if (!content) return std::nullopt;
    // The content is the whole client area, menu included.
    return WindowSize{double(width()), double(height())};
}

WindowSize MainWindowView::contentRectSizeForFrame() const {
    return WindowSize{double(width()), double(height())};
}

void MainWindowView::deminiaturize() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void MainWindowView::makeKeyAndOrderFront() {
    show();
    raise();
    activateWindow();
}

ViewController* MainWindowView::contentViewController() const {
    return contentController_.get();
}

bool MainWindowView::hasFirstResponder() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == this;
}

// Every action the frame handles goes to its split view; nothing else answers one.
bool MainWindowView::tryToPerformOnFirstResponder(std::string_view /*action*/) {
    return false;
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    if (delegate_) delegate_->windowWillClose();
    event->accept();
    if (frameKnown()) closedAt_ = pos();
}

void MainWindowView::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    fitWhenFramed();
}

void MainWindowView::fitWhenFramed() {
    if (!fitPending_ || !frameKnown()) return;
    fitPending_ = false;
    fitOnScreen();
    closedAt_.reset();
}

void MainWindowView::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const bool minimized = isMinimized();
    if (minimized == wasMinimized_) return;
    wasMinimized_ = minimized;
    if (!delegate_) return;
    if (minimized) {
        delegate_->windowDidMiniaturize();
    } else {
        delegate_->windowDidDeminiaturize();
    }
}

// Resizing by hand arrives as a run of resize events from the window manager; the run is over
// once the size has held for a moment. The store's own sizing is not one.
void MainWindowView::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!applyingContentSize_) fitWhenFramed();
    if (applyingContentSize_ || !delegate_ || !QWidget::isVisible()) return;
    resizeSettled_.cancel();
    resizeSettled_ = mainLoop_.postAfter(liveResizeSettleTime, [this] {
        if (delegate_) delegate_->windowDidEndLiveResize();
    });
}

void MainWindowView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;  // the window manager restoring it, not a new appearance
    fitPending_ = !frameKnown();
    fitOnScreen();
    if (!fitPending_) closedAt_.reset();
    fitSettled_.cancel();
    fitSettled_ = mainLoop_.postAfter(kFrameWaitSeconds, [this] { fitPending_ = false; });
    if (!appeared_) {
        appeared_ = true;
        if (onFirstAppear_) onFirstAppear_(*this);
    }
    if (onAppear_) onAppear_();
}

}  // namespace clikora::ui
