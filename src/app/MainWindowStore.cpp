#include "app/MainWindowStore.h"

#include "app/SizeText.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "settings/Config.h"

namespace clikora {

namespace {
MainWindowStore* sharedStore = nullptr;

bool isPositive(WindowSize size) {
    return size.width > 0 && size.height > 0;
}
}  // namespace

MainWindowStore::MainWindowStore(WindowApplication& application, platform::UserDefaults& defaults,
                                 platform::RunLoop& mainLoop)
    : application_(application),
      defaults_(defaults),
      mainLoop_(mainLoop),
      windowSizeKey_(std::string(Config::bundleIdentifier) + ".mainWindowContentSize.v2"),
      self_(std::make_shared<MainWindowStore*>(this)) {}

MainWindowStore::~MainWindowStore() {
    *self_ = nullptr;
    if (sharedStore == this) sharedStore = nullptr;
}

MainWindowStore* MainWindowStore::shared() {
    return sharedStore;
}

void MainWindowStore::setShared(MainWindowStore* store) {
    sharedStore = store;
}

std::function<void()> MainWindowStore::whileAlive(std::function<void(MainWindowStore&)> work) {
    return [weak = std::weak_ptr<MainWindowStore*>(self_), work = std::move(work)] {
        const auto self = weak.lock();
        if (self && *self) work(**self);
    };
}

Window* MainWindowStore::resolveWindow() {
    if (window && window->identifier() == windowIdentifier) return window;
    const auto windows = application_.windows();
    for (Window* candidate : windows) {
        if (candidate->identifier() == windowIdentifier) return window = candidate;
    }
    for (Window* candidate : windows) {
        if (isMainWindowCandidate(*candidate)) return window = candidate;
    }
    return nullptr;
}

bool MainWindowStore::isMainWindowCandidate(const Window& candidate) {
    return candidate.contentViewController() != nullptr && !candidate.isPanel();
}

void MainWindowStore::configureWindow(Window& target) {
    target.setIdentifier(windowIdentifier);
    target.setDelegate(this);
    target.setReleasedWhenClosed(false);
    target.setContentMinSize(minimumWindowContentSize);
    target.setContentMaxSize(maximumWindowContentSize);
}

bool MainWindowStore::isWindowVisible() {
    Window* found = resolveWindow();
    return found && found->isVisible();
}

bool MainWindowStore::isDevicePageVisible() {
    Window* found = resolveWindow();
    return found && found->isVisible() && !found->isMiniaturized() && !application_.isHidden();
}

void MainWindowStore::syncDeviceUpdateVisibility() {
    if (deviceUpdatesVisibilityHandler) deviceUpdatesVisibilityHandler(isDevicePageVisible());
}

void MainWindowStore::setWindow(Window* adopted) {
    window = adopted;
    if (!window) return;
    configureWindow(*window);
    if (const auto stored = storedWindowSize()) {
        // As stored: the window itself cuts a size to what its screen can show.
        window->setContentSize(*stored);
    } else {
        mainLoop_.postAfter(defaultSizeDelay, whileAlive([](MainWindowStore& store) {
                                store.applyDefaultWindowSize();
                            }));
    }
}

std::optional<WindowSize> MainWindowStore::storedWindowSize() const {
    const auto text = defaults_.string(windowSizeKey_);
    if (!text) return std::nullopt;
    const WindowSize size = sizeFromString(*text);
    if (!isPositive(size)) return std::nullopt;
    return size;
}

void MainWindowStore::applyDefaultWindowSize() {
    if (!window) return;
    window->setContentSize(defaultWindowContentSize);
    saveWindowSize();
}

void MainWindowStore::saveWindowSize() {
    if (!window) return;
    const WindowSize size = window->contentViewSize().value_or(window->contentRectSizeForFrame());
    if (!isPositive(size)) return;
    defaults_.set(windowSizeKey_, stringFromSize(size));
}

void MainWindowStore::showWindow() {
    mainLoop_.post(whileAlive([](MainWindowStore& store) {
        store.application_.setActivationPolicy(ActivationPolicy::regular);
        Window* found = store.resolveWindow();
        if (!found) {
            store.application_.activateIgnoringOtherApps();
            return;
        }
        store.configureWindow(*found);
        if (found->isMiniaturized()) found->deminiaturize();
        found->makeKeyAndOrderFront();
        store.application_.activateIgnoringOtherApps();
        found->makeKeyAndOrderFront();
        store.syncDeviceUpdateVisibility();
    }));
}

void MainWindowStore::windowWillClose() {
    saveWindowSize();
    // On the next turn the closing window has left the screen.
    mainLoop_.post(whileAlive([](MainWindowStore& store) {
        Window* found = store.resolveWindow();
        if (found && found->isVisible()) return;
        store.syncDeviceUpdateVisibility();
        store.application_.setActivationPolicy(ActivationPolicy::accessory);
    }));
}

void MainWindowStore::windowDidMiniaturize() {
    syncDeviceUpdateVisibility();
}

void MainWindowStore::windowDidDeminiaturize() {
    syncDeviceUpdateVisibility();
}

void MainWindowStore::windowDidEndLiveResize() {
    saveWindowSize();
}

SplitViewController* MainWindowStore::findSplitViewController(ViewController* controller) {
    if (!controller) return nullptr;
    if (auto* split = controller->asSplitViewController()) return split;
    // Depth first; the tree is the window's own few controllers, not outside input.
    for (ViewController* child : controller->childViewControllers()) {
        if (auto* found = findSplitViewController(child)) return found;
    }
    return nullptr;
}

void MainWindowStore::showSidebar() {
    if (!window) return;
    SplitViewController* split = findSplitViewController(window->contentViewController());
    if (split) {
        if (split->splitViewItemCount() > 0 && split->isSplitViewItemCollapsed(0)) {
            split->toggleSidebar();
        }
        return;
    }
    if (window->hasFirstResponder()) window->tryToPerformOnFirstResponder("toggleSidebar:");
}

void MainWindowStore::toggleSidebar() {
    if (!window) return;
    if (SplitViewController* split = findSplitViewController(window->contentViewController())) {
        split->toggleSidebar();
        return;
    }
    if (window->hasFirstResponder()) window->tryToPerformOnFirstResponder("toggleSidebar:");
}

}  // namespace clikora
