#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/DemoDevices.h"
#include "app/MenuBarManager.h"
#include "devices/MouseDeviceManager.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/mice/DemoLogitechMice.h"
#include "platform/sim/mice/SimRazerMouse.h"
#include "platform/sim/mice/SimSteelSeriesMouse.h"
#include "state/AppStateTestSupport.h"

namespace clikora::testing {

// A status item that keeps what it was given.
class RecordingStatusItem final : public StatusItem {
public:
    explicit RecordingStatusItem(RecordingStatusItem*& live) : live_(live) { live_ = this; }
    ~RecordingStatusItem() override { live_ = nullptr; }

    void setImage(const StatusIcon& icon) override {
        image = icon;
        ++imageChanges;
    }
    void setTitle(const std::string& text) override { title_ = text; }
    std::string title() const override { return title_; }
    void setImagePosition(StatusImagePosition position) override { imagePosition = position; }
    void setToolTip(const std::string& text) override { toolTip = text; }
    void setMenu(std::shared_ptr<StatusMenu> menu) override {
        menu_ = std::move(menu);
        ++menuChanges;
    }
    std::shared_ptr<StatusMenu> menu() const override { return menu_; }

    std::optional<StatusIcon> image;
    int imageChanges = 0;
    std::optional<StatusImagePosition> imagePosition;
    std::string toolTip;
    int menuChanges = 0;

private:
    RecordingStatusItem*& live_;
    std::string title_;
    std::shared_ptr<StatusMenu> menu_;
};

class RecordingStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeStatusItem() override {
        ++itemsMade;
        return std::make_unique<RecordingStatusItem>(item);
    }
    RecordingStatusItem* item = nullptr;  // the item while there is one
    int itemsMade = 0;
};

// The brand assets and symbols the application ships.
class ListedImages final : public ImageLibrary {
public:
    bool hasAsset(std::string_view name) const override { return assets.count(std::string(name)); }
    bool hasSymbol(std::string_view name) const override {
        return symbols.count(std::string(name));
    }
    std::set<std::string> assets{"brand_logitech", "brand_razer"};
    std::set<std::string> symbols{"computermouse", "computermouse.fill", "keyboard"};
};

// The settings store and the device manager on simulated services, with mice on the bus, and
// the menu-bar controller on a recorded status bar.
struct MenuBarWorld : AppStateWorld {
    platform::sim::SimHidBus bus{loop, clock};
    platform::sim::MemoryBundle bundle;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MouseDeviceManager> devices;
    RecordingStatusBar statusBar;
    StatusBar* bar = &statusBar;  // where the controller makes its status item
    ListedImages images;
    const ImageLibrary* library = &images;  // what the controller knows of the pictures
    int windowShows = 0;
    int terminations = 0;
    std::unique_ptr<MenuBarManager> menuBar;

    MenuBarWorld() { bundle.setResourcesPath(CLIKORA_RESOURCES); }
    ~MenuBarWorld() {
        menuBar.reset();
        // A driver may be waiting on the clock in a live pass; the device I/O queue ends only
        // once it has finished.
        if (devices) finishLivePass();
        devices.reset();  // before the bus it watches
    }

    // Moves time on until the live pass running now has finished and its result is published.
    void finishLivePass() {
        clock.settle();
        for (int step = 0; step < 100 && devices->liveRefreshInProgress(); ++step) {
            clock.advance(0.05);
        }
        clock.settle();
    }

    void startStores() {
        state = makeStore();
        devices = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
            &bus, loop, clock, defaults, DeviceCatalog::bundled(bundle)});
        clock.settle();
    }
    void startMenuBar() {
        menuBar = std::make_unique<MenuBarManager>(
            MenuBarManagerDependencies{*state, *devices, loop, *bar, *library,
                                       [this] { ++windowShows; }, [this] { ++terminations; }});
        clock.settle();
    }
    void start() {
        startStores();
        startMenuBar();
    }

    RecordingStatusItem& item() { return *statusBar.item; }
    std::shared_ptr<StatusMenu> menu() { return statusBar.item ? statusBar.item->menu() : nullptr; }

    // The identifier of the listed mouse of that product name.
    std::string idOf(const std::string& productName) const {
        for (const auto& device : devices->connectedDevices.get()) {
            if (device.productName == productName) return device.id;
        }
        ADD_FAILURE() << "no mouse " << productName;
        return {};
    }
    void manage(const std::string& id, MenuBarDeviceDisplayMode mode) {
        devices->addDevice(id);
        devices->setMenuBarDisplayMode(mode, id);
    }
};

// The menu as short texts: "row <id>", "--- 7302", "Profile >", "[Click debounce]", "---", and
// the titles of plain items.
inline std::vector<std::string> outline(const StatusMenu& menu) {
    std::vector<std::string> lines;
    for (const auto& item : menu.items()) {
        switch (item.kind) {
            case MenuItem::Kind::separator:
                lines.push_back(item.tag ? "--- " + std::to_string(item.tag) : "---");
                break;
            case MenuItem::Kind::deviceRow:
                lines.push_back("row " + item.representedObject.value_or("?"));
                break;
            case MenuItem::Kind::featureToggle:
                lines.push_back("[" + item.toggle->title() + "]");
                break;
            case MenuItem::Kind::plain:
                lines.push_back(item.submenu ? item.title + " >" : item.title);
                break;
        }
    }
    return lines;
}

}  // namespace clikora::testing
