#include "ui/QtStatusBar.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <optional>
#include <vector>

#include "settings/Config.h"
#include "ui/PaletteWatch.h"
#include "ui/QtStatusMenu.h"

namespace clikora::ui {

namespace {

// A tray icon has no room for text beside it: the title goes into the tool tip, under the
// application's name, as escaped rich text so that no name is taken for markup.
class QtStatusItem final : public StatusItem {
public:
    QtStatusItem(const MenuImageSource& images, MenuRowStyle rowStyle)
        : images_(images), rowStyle_(rowStyle), tray_(std::make_unique<QSystemTrayIcon>()) {
        tray_->setObjectName("statusItem");
        // A click opens the menu, as a click on a menu-bar item does.
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger && menuView_) {
                                 menuView_->menu()->popup(QCursor::pos());
                             }
                         });
    }
    ~QtStatusItem() override {
        tray_->hide();
        tray_->setContextMenu(nullptr);
    }

    // The item appears with its first image: a tray shows no item without one.
    void setImage(const StatusIcon& icon) override {
        draw(icon);
        if (!tray_->isVisible()) tray_->show();
    }
    void setTitle(const std::string& title) override {
        title_ = title;
        showToolTip();
    }
    std::string title() const override { return title_; }
    void setImagePosition(StatusImagePosition position) override { position_ = position; }
    void setToolTip(const std::string& toolTip) override {
        toolTip_ = toolTip;
        showToolTip();
    }
    void setMenu(std::shared_ptr<StatusMenu> menu) override {
        auto view = menu ? std::make_unique<QtStatusMenu>(menu, images_, rowStyle_) : nullptr;
        tray_->setContextMenu(view ? view->menu() : nullptr);
        // The old menu may be the one whose close led here: it goes once its events are done.
        if (menuView_) {
            retired_.push_back(std::move(menuView_));
            QMetaObject::invokeMethod(
                tray_.get(), [this] { retired_.clear(); }, Qt::QueuedConnection);
        }
        menuView_ = std::move(view);
        menu_ = std::move(menu);
    }
    std::shared_ptr<StatusMenu> menu() const override { return menu_; }

    QMenu* trayMenu() const { return menuView_ ? menuView_->menu() : nullptr; }
    QIcon trayIcon() const { return tray_->icon(); }

private:
    // A new picture is news to the desktop, which fetches it anew: it is drawn only when the
    // image or the colour of a template changes, not for every refresh of the item.
    void draw(const StatusIcon& icon) {
        const QPalette palette = QGuiApplication::palette();
        const QColor tint = icon.isTemplate ? palette.color(QPalette::WindowText) : QColor();
        if (drawn_ == icon && tint_ == tint) return;
        tray_->setIcon(statusIcon(icon, images_, palette));
        drawn_ = icon;
        tint_ = tint;
    }

    void showToolTip() {
        QString shown = QString::fromStdString(toolTip_).toHtmlEscaped();
        if (position_ == StatusImagePosition::imageLeading && !title_.empty()) {
            shown += "<br>" + QString::fromStdString(title_).toHtmlEscaped();
        }
        tray_->setToolTip("<qt>" + shown + "</qt>");
    }

    const MenuImageSource& images_;
    MenuRowStyle rowStyle_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::string title_;
    std::string toolTip_;
    StatusImagePosition position_ = StatusImagePosition::imageOnly;
    std::shared_ptr<StatusMenu> menu_;
    std::unique_ptr<QtStatusMenu> menuView_;
    std::vector<std::unique_ptr<QtStatusMenu>> retired_;
    std::optional<StatusIcon> drawn_;
    QColor tint_;
    ApplicationPaletteWatch paletteWatch_{[this] {
        if (drawn_) draw(*drawn_);
    }};
};

}  // namespace

QtStatusBar::QtStatusBar(const MenuImageSource& images, MenuRowStyle rowStyle)
    : images_(images), rowStyle_(rowStyle) {}

std::unique_ptr<StatusItem> QtStatusBar::makeStatusItem() {
    return std::make_unique<QtStatusItem>(images_, rowStyle_);
}

bool MenuImageLibrary::hasAsset(std::string_view name) const {
    return !source_.asset(name, 1).isNull();
}

bool MenuImageLibrary::hasSymbol(std::string_view name) const {
    return !source_.symbol(name, SymbolImages::naturalPointSize, 1).isNull();
}

BundledMenuImages::BundledMenuImages(const std::filesystem::path& symbolFolder,
                                     const std::filesystem::path& assetFolder)
    : symbols_(SymbolImages::of(symbolFolder)), assets_(SymbolImages::of(assetFolder)) {}

TemplateImage BundledMenuImages::asset(std::string_view name, double devicePixelRatio) const {
    // Assets are drawings too; they are not tinted unless their user says so.
    auto image = assets_.image(name, SymbolImages::naturalPointSize, devicePixelRatio);
    image.isTemplate = false;
    return image;
}

TemplateImage BundledMenuImages::symbol(std::string_view name, double pointSize,
                                        double devicePixelRatio) const {
    return symbols_.image(name, pointSize, devicePixelRatio);
}

QMenu* trayMenu(StatusItem& item) {
    auto* tray = dynamic_cast<QtStatusItem*>(&item);
    return tray ? tray->trayMenu() : nullptr;
}

QIcon trayIcon(StatusItem& item) {
    auto* tray = dynamic_cast<QtStatusItem*>(&item);
    return tray ? tray->trayIcon() : QIcon();
}

}  // namespace clikora::ui
