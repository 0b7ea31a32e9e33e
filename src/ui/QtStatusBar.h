#pragma once

#include <QIcon>
#include <QString>
#include <memory>

#include "app/StatusItem.h"

class QMenu;

namespace clikora::ui {

// Where the tray finds the pictures the menu names: the application's own assets and the symbols
// of its icon set. A null icon when there is no such picture.
class MenuImageSource {
public:
    virtual ~MenuImageSource() = default;
    virtual QIcon asset(const QString& name) const = 0;
    virtual QIcon symbol(const QString& name) const = 0;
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

}  // namespace clikora::ui
