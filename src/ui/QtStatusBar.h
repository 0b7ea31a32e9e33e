#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/StatusItem.h"
#include "ui/SymbolImages.h"
#include "ui/TemplateImage.h"

class QMenu;

namespace clikora::ui {

// Where the tray finds the pictures the menu names: the application's own assets at their own
// size, and the symbols of its icon set at a point size. A null image when there is no such
// picture.
class MenuImageSource {
public:
    virtual ~MenuImageSource() = default;
    virtual TemplateImage asset(std::string_view name, double devicePixelRatio) const = 0;
    virtual TemplateImage symbol(std::string_view name, double pointSize,
                                 double devicePixelRatio) const = 0;
};

// The bundled pictures: the symbol set, and the assets as SVG files of a folder of their own
// (none when there is no such folder; their users then fall back to a symbol).
class BundledMenuImages final : public MenuImageSource {
public:
    BundledMenuImages(const std::filesystem::path& symbolFolder,
                      const std::filesystem::path& assetFolder);
    TemplateImage asset(std::string_view name, double devicePixelRatio) const override;
    TemplateImage symbol(std::string_view name, double pointSize,
                         double devicePixelRatio) const override;

private:
    const SymbolImages& symbols_;
    const SymbolImages& assets_;
};

// The controller's view of the same pictures.
class MenuImageLibrary final : public ImageLibrary {
public:
    explicit MenuImageLibrary(const MenuImageSource& source) : source_(source) {}
    bool hasAsset(std::string_view name) const override;
    bool hasSymbol(std::string_view name) const override;

private:
    const MenuImageSource& source_;
};

// How device and switch rows appear. A tray that shows Qt's own menu draws them as widgets; one
// that hands the menu to the desktop (a StatusNotifierItem with its D-Bus menu) can only show
// plain entries, so rows become entries with the same texts.
enum class MenuRowStyle { widgets, plainActions };

// The status area as Qt offers it: each status item is a QSystemTrayIcon whose context menu
// follows the item's status menu. Made after the QApplication; main thread only.
class QtStatusBar final : public StatusBar {
public:
    QtStatusBar(const MenuImageSource& images, MenuRowStyle rowStyle);

    std::unique_ptr<StatusItem> makeStatusItem() override;

private:
    const MenuImageSource& images_;
    MenuRowStyle rowStyle_;
};

// The QMenu a status item made by a QtStatusBar shows now; null for other items or none.
QMenu* trayMenu(StatusItem& item);
// The picture such an item hands the tray now; null for other items or none.
QIcon trayIcon(StatusItem& item);

}  // namespace clikora::ui
