#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FeatureToggleView.h"
#include "app/MenuBarDeviceInfoView.h"
#include "state/Observable.h"

namespace clikora {

class StatusMenu;

// An image of a menu item: one of the application's own assets or a symbol of the icon set,
// optionally redrawn at a size (points) and tinted like text (template).
struct MenuImage {
    enum class Source { asset, symbol };
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };

    Source source = Source::symbol;
    std::string name;
    std::optional<Size> size;  // none: the image's natural size
    bool isTemplate = false;

    bool operator==(const MenuImage&) const = default;
};

// One entry of a status menu.
struct MenuItem {
    enum class Kind { plain, separator, deviceRow, featureToggle };

    Kind kind = Kind::plain;
    std::string title;  // plain text; rows with a view of their own have none
    // Pressed with the command modifier; empty for none.
    std::string keyEquivalent;
    int tag = 0;
    // The text an action reads back from its item; none when the item carries nothing.
    std::optional<std::string> representedObject;
    bool isOn = false;  // the check mark
    std::optional<MenuImage> image;
    // Called with the item when it is chosen; none for an item without an action.
    std::function<void(const MenuItem&)> action;
    std::shared_ptr<StatusMenu> submenu;
    std::optional<MenuBarDeviceInfoView> deviceRow;   // kind deviceRow
    std::shared_ptr<const FeatureToggleView> toggle;  // kind featureToggle

    static MenuItem separator(int tag = 0) {
        MenuItem item;
        item.kind = Kind::separator;
        item.tag = tag;
        return item;
    }
};

// A menu as the status item shows it. Whoever draws it listens to `changed` and follows each
// change; whoever opens and closes it reports that through `willOpen` and `didClose`.
class StatusMenu {
public:
    struct Change {
        enum class Kind { inserted, removed, viewReplaced };
        Kind kind;
        std::size_t index;
        bool operator==(const Change&) const = default;
    };

    StatusMenu() = default;
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    const std::vector<MenuItem>& items() const { return items_; }
    void append(MenuItem item) { insert(items_.size(), std::move(item)); }
    // An index past the end appends.
    void insert(std::size_t index, MenuItem item);
    void remove(std::size_t index);
    // Gives the device row at `index` a new view; the item keeps its tag and represented object.
    void setDeviceRowView(std::size_t index, MenuBarDeviceInfoView view);

    // The menu's delegate. Neither is set on a menu without one (a submenu).
    std::function<void(StatusMenu&)> onWillOpen;
    std::function<void(StatusMenu&)> onDidClose;
    void willOpen() {
        if (onWillOpen) onWillOpen(*this);
    }
    void didClose() {
        if (onDidClose) onDidClose(*this);
    }

    Signal<Change> changed;

private:
    std::vector<MenuItem> items_;
};

}  // namespace clikora
