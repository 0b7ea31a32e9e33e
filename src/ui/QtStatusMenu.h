#pragma once

#include <QIcon>
#include <QMetaObject>
#include <QPalette>
#include <map>
#include <memory>

#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "ui/QtStatusBar.h"

class QAction;
class QMenu;
class QStyle;

namespace clikora::ui {

// A QMenu that shows a StatusMenu and follows its changes while it lives; its opening and
// closing go to the menu's delegate.
class QtStatusMenu {
public:
    QtStatusMenu(std::shared_ptr<StatusMenu> model, const MenuImageSource& images,
                 MenuRowStyle rowStyle);
    ~QtStatusMenu();
    QtStatusMenu(const QtStatusMenu&) = delete;
    QtStatusMenu& operator=(const QtStatusMenu&) = delete;

    QMenu* menu() const { return menu_.get(); }
    const std::shared_ptr<StatusMenu>& model() const { return model_; }

private:
    struct Entry;
    QAction* makeAction(const MenuItem& item);
    void change(const StatusMenu::Change& change);
    void removeAction(QAction* action);

    std::shared_ptr<StatusMenu> model_;
    const MenuImageSource& images_;
    MenuRowStyle rowStyle_;
    // Before the menu: it draws with this style until it goes.
    std::unique_ptr<QStyle> checkColumn_;
    std::unique_ptr<QMenu> menu_;
    // What each action keeps alive besides itself: its submenu, its switch observation.
    std::map<QAction*, std::unique_ptr<Entry>> entries_;
    Subscription changes_;
    QMetaObject::Connection opening_;
    QMetaObject::Connection closing_;
};

// An action text showing `text` as it is: Qt would take a lone "&" for a mnemonic.
QString plainActionText(const std::string& text);
// The picture of a menu image: redrawn at its size when it has one (stretched to fill it), tinted
// like text when it is a template. Null when the source has no such picture.
QIcon menuIcon(const MenuImage& image, const MenuImageSource& images);
// The status item's picture: the glyph with the badge over its lower right, a template tinted
// with the text colour of `palette` inside a rim of the opposite tone, so that it reads on a light
// and on a dark panel alike. A finished picture: a desktop's tray takes it when it is set and asks
// again only for a new one.
QIcon statusIcon(const StatusIcon& icon, const MenuImageSource& images, const QPalette& palette);
// `shape` (its opaque parts) filled with `ink`, inside a rim of black or white, whichever stands
// further from `ink`.
QImage outlinedGlyph(const QImage& shape, const QColor& ink);

}  // namespace clikora::ui
