#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Geometry.h"

namespace clikora {

class StatusMenu;

// One layer of the status icon: a symbol of the icon set drawn into a rectangle of the icon
// (points, origin at the lower left).
struct StatusIconLayer {
    std::string symbol;
    double pointSize = 0;
    bool bold = false;
    platform::Rect destination;
    bool operator==(const StatusIconLayer&) const = default;
};

// The status item's image: a mouse glyph with a state badge over its lower right, tinted like
// the menu bar's text. A symbol the icon set lacks leaves its layer out.
struct StatusIcon {
    static constexpr double width = 18;
    static constexpr double height = 18;

    StatusIconLayer glyph;
    StatusIconLayer badge;
    bool isTemplate = true;

    static StatusIcon forState(bool isActive);
    bool operator==(const StatusIcon&) const = default;
};

enum class StatusImagePosition { imageOnly, imageLeading };

// The application's item in the system's status area (menu bar, tray). Dropping it removes it.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual void setImage(const StatusIcon& icon) = 0;
    // Plain text.
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual void setImagePosition(StatusImagePosition position) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    // Clicking the item opens this menu; the item keeps it until it gets another.
    virtual void setMenu(std::shared_ptr<StatusMenu> menu) = 0;
    virtual std::shared_ptr<StatusMenu> menu() const = 0;
};

// The system's status area.
class StatusBar {
public:
    virtual ~StatusBar() = default;
    // A new item of variable length, at once visible.
    virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;
};

// What the application's images are: its own assets and the symbols of its icon set.
class ImageLibrary {
public:
    virtual ~ImageLibrary() = default;
    virtual bool hasAsset(std::string_view name) const = 0;
    virtual bool hasSymbol(std::string_view name) const = 0;
};

}  // namespace clikora
