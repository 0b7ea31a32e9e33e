#pragma once

#include <string>
#include <vector>

#include "app/WindowSystem.h"

namespace clikora::testing {

// A split view whose first column can be collapsed; counts its toggles.
class FakeSplitViewController final : public SplitViewController {
public:
    std::vector<ViewController*> childViewControllers() const override { return {}; }
    std::size_t splitViewItemCount() const override { return items; }
    bool isSplitViewItemCollapsed(std::size_t index) const override {
        return index == 0 && sidebarCollapsed;
    }
    void toggleSidebar() override {
        sidebarCollapsed = !sidebarCollapsed;
        ++toggles;
    }

    std::size_t items = 2;
    bool sidebarCollapsed = false;
    int toggles = 0;
};

// A controller holding others, for the depth-first search of the split view.
class FakeViewController final : public ViewController {
public:
    std::vector<ViewController*> childViewControllers() const override { return children; }
    std::vector<ViewController*> children;
};

// A window that records what is done to it and plays the platform's part when asked.
class FakeWindow final : public Window {
public:
    std::string identifier() const override { return identifier_; }
    void setIdentifier(std::string identifier) override { identifier_ = std::move(identifier); }
    void setDelegate(WindowDelegate* delegate) override { delegate_ = delegate; }
    void setReleasedWhenClosed(bool released) override { releasedWhenClosed = released; }
    void setContentMinSize(WindowSize size) override { minSize = size; }
    void setContentMaxSize(WindowSize size) override { maxSize = size; }
    void setContentSize(WindowSize size) override {
        contentSize = size;
        sizesSet.push_back(size);
    }
    std::optional<WindowSize> contentViewSize() const override {
        if (!hasContentView) return std::nullopt;
        return contentSize;
    }
    WindowSize contentRectSizeForFrame() const override { return frameContentSize; }
    bool isVisible() const override { return visible; }
    bool isMiniaturized() const override { return miniaturized; }
    void deminiaturize() override {
        miniaturized = false;
        ++deminiaturizations;
    }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++ordersFront;
    }
    ViewController* contentViewController() const override { return controller; }
    bool isPanel() const override { return panel; }
    bool hasFirstResponder() const override { return firstResponder; }
    bool tryToPerformOnFirstResponder(std::string_view action) override {
        performed.emplace_back(action);
        return true;
    }

    // The platform's side: the user closes, miniaturises, resizes.
    void userCloses() {
        if (delegate_) delegate_->windowWillClose();
        visible = false;
    }
    void userMiniaturizes() {
        miniaturized = true;
        if (delegate_) delegate_->windowDidMiniaturize();
    }
    void userDeminiaturizes() {
        miniaturized = false;
        if (delegate_) delegate_->windowDidDeminiaturize();
    }
    void userResizes(WindowSize size) {
        contentSize = size;
        if (delegate_) delegate_->windowDidEndLiveResize();
    }

    WindowDelegate* delegate() const { return delegate_; }

    bool releasedWhenClosed = true;
    WindowSize minSize, maxSize, contentSize{500, 400}, frameContentSize{500, 400};
    std::vector<WindowSize> sizesSet;
    bool hasContentView = true;
    bool visible = false;
    bool miniaturized = false;
    bool panel = false;
    bool firstResponder = false;
    int deminiaturizations = 0;
    int ordersFront = 0;
    ViewController* controller = nullptr;
    std::vector<std::string> performed;

private:
    std::string identifier_;
    WindowDelegate* delegate_ = nullptr;
};

class FakeWindowApplication final : public WindowApplication {
public:
    std::vector<Window*> windows() const override { return windowList; }
    void setActivationPolicy(ActivationPolicy policy) override { policies.push_back(policy); }
    void activateIgnoringOtherApps() override { ++activations; }
    bool isHidden() const override { return hidden; }

    std::vector<Window*> windowList;
    std::vector<ActivationPolicy> policies;
    int activations = 0;
    bool hidden = false;
};

}  // namespace clikora::testing
