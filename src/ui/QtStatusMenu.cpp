#include "ui/QtStatusMenu.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/ElidedLabel.h"
#include "ui/MenuChoice.h"
#include "ui/PageStyle.h"
#include "ui/SwitchButton.h"

namespace clikora::ui {

namespace {

constexpr int kRowPadding = 12;
constexpr double kLabelIconPoints = 11;
// Pictures are drawn for dense screens; Qt scales them down elsewhere.
constexpr double kPixelRatio = 2;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QLabel* plainLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Sizes in points of the layout, which are Qt's device-independent pixels.
QFont menuFont(int points, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

// A mouse's name, cut at its end to the room of its row when drawn: a long name never widens
// the menu.
class RowNameLabel final : public ElidedLabel {
public:
    explicit RowNameLabel(QWidget* parent) : ElidedLabel(parent) { setObjectName("deviceRowName"); }
};

// A symbol beside a reading, in the secondary colour of the palette it sits in, drawn again when
// that palette changes (a new theme under an open or kept menu).
class SecondarySymbol final : public QLabel {
public:
    SecondarySymbol(TemplateImage shape, QWidget* parent)
        : QLabel(parent), shape_(std::move(shape)) {
        draw();
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) draw();
    }

private:
    void draw() {
        if (shape_.isNull()) return;
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, secondaryColor(colours));
        setPixmap(toIcon(shape_, colours).pixmap(shape_.size().toSize()));
    }

    TemplateImage shape_;
};

// A mouse's name and values; fresh values come as a whole new view.
class DeviceRowWidget final : public QWidget {
public:
    DeviceRowWidget(const MenuImageSource& images, QWidget* parent = nullptr)
        : QWidget(parent), images_(images) {
        setObjectName("deviceRow");
        // Wider where the values need it (fonts here are not the platform's), never cut.
        setMinimumWidth(int(MenuBarDeviceInfoView::width));
        setFixedHeight(int(MenuBarDeviceInfoView::height));
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(kRowPadding, 0, kRowPadding, 0);
        column_ = new QVBoxLayout;
        column_->setSpacing(3);
        outer->addLayout(column_, 1);
    }

    void show(const MenuBarDeviceInfoView& view) {
        clear(column_);
        if (view.showsName) {
            auto* name = new RowNameLabel(this);
            name->setFont(menuFont(13, QFont::Medium));
            name->setText(text(view.name));
            column_->addWidget(name);
        }
        const QFont small = menuFont(11, QFont::Normal);
        auto secondaryLabel = [&](const QString& objectName, const QString& value) {
            auto* label = plainLabel(objectName, this);
            label->setFont(small);
            setSecondaryForeground(label);
            label->setText(value);
            return label;
        };
        if (auto disconnected = view.disconnectedText()) {
            column_->addWidget(secondaryLabel("deviceRowDisconnected", text(*disconnected)));
            return;
        }
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        for (const auto& label : view.labels()) {
            auto* pair = new QHBoxLayout;
            pair->setSpacing(4);
            auto* icon = new SecondarySymbol(
                images_.symbol(label.symbol, kLabelIconPoints, kPixelRatio), this);
            icon->setObjectName("deviceRowSymbol");
            pair->addWidget(icon);
            pair->addWidget(secondaryLabel("deviceRowValue", text(label.text)));
            line->addLayout(pair);
        }
        line->addStretch(1);
        column_->addLayout(line);
    }

private:
    // Our own layouts, two levels deep at most: their widgets go with them.
    static void clear(QLayout* layout) {
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QLayout* inner = item->layout()) clear(inner);
            delete item->widget();
            delete item;
        }
    }

    const MenuImageSource& images_;
    QVBoxLayout* column_;
};

// A title and a switch following one of the store's switches; a click anywhere in the row hands
// the opposite value to the row's action and leaves the menu open.
class ToggleRowWidget final : public QWidget {
public:
    explicit ToggleRowWidget(std::shared_ptr<const FeatureToggleView> toggle)
        : toggle_(std::move(toggle)) {
        setObjectName("featureToggleRow");
        setMinimumWidth(int(FeatureToggleView::width));
        setFixedHeight(int(FeatureToggleView::height));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(kRowPadding, 4, kRowPadding, 4);
        layout->setSpacing(12);
        auto* title = plainLabel("featureToggleTitle", this);
        title->setFont(menuFont(13, QFont::Normal));
        title->setText(text(toggle_->title()));
        layout->addWidget(title);
        layout->addStretch();
        // The row takes the clicks; the switch only shows the state.
        switch_ = new SwitchButton(this);
        switch_->setObjectName("featureToggleSwitch");
        switch_->setFixedSize(38, 24);
        switch_->setFocusPolicy(Qt::NoFocus);
        switch_->setAttribute(Qt::WA_TransparentForMouseEvents);
        switch_->setAccessibleName(title->text());
        layout->addWidget(switch_);
        observation_ = toggle_->observe([this](bool isOn) { switch_->setChecked(isOn); });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            toggle_->tap();
        }
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    std::shared_ptr<const FeatureToggleView> toggle_;
    SwitchButton* switch_;
    Subscription observation_;
};

// A menu whose entries carry pictures and one of which is the current choice (the profiles):
// the styles draw such a choice as a faint frame round its picture, so a column of its own
// before the pictures takes a check mark instead. Such a list is as long as the user made it.
class CheckColumnStyle final : public ScrollingMenuStyle {
public:
    static constexpr int kColumn = 20;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = ScrollingMenuStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem && takesColumn(option)) result.rwidth() += kColumn;
        return result;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || !takesColumn(option)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The row's background (highlight included) across its whole width, then the entry
        // without its checked state to the right of the column.
        QStyleOptionMenuItem background = *item;
        background.text.clear();
        background.icon = QIcon();
        background.checkType = QStyleOptionMenuItem::NotCheckable;
        background.checked = false;
        QProxyStyle::drawControl(element, &background, painter, widget);
        const bool selected = item->state & State_Selected;
        QStyleOptionMenuItem entry = *item;
        entry.checkType = QStyleOptionMenuItem::NotCheckable;
        entry.checked = false;
        entry.rect.setLeft(item->rect.left() + kColumn);
        QProxyStyle::drawControl(element, &entry, painter, widget);
        if (!item->checked) return;
        const QColor ink =
            item->palette.color(item->state & State_Enabled ? QPalette::Active : QPalette::Disabled,
                                selected ? QPalette::HighlightedText : QPalette::Text);
        const QRectF box(item->rect.left() + 5, item->rect.center().y() - 5, 11, 10);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(QPolygonF{{box.left(), box.center().y()},
                                        {box.left() + box.width() * 0.38, box.bottom()},
                                        {box.right(), box.top()}});
        painter->restore();
    }

private:
    static bool takesColumn(const QStyleOption* option) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        return item && item->menuItemType != QStyleOptionMenuItem::Separator;
    }
};

QString deviceRowText(const MenuBarDeviceInfoView& view) {
    std::string joined;
    for (const auto& line : view.lines()) {
        if (!joined.empty()) joined += " \u00B7 ";
        joined += line;
    }
    return plainActionText(joined);
}

QString objectNameOf(const MenuItem& item) {
    switch (item.kind) {
        case MenuItem::Kind::separator:
            return item.tag ? "deviceMenuSeparator" : "menuSeparator";
        case MenuItem::Kind::deviceRow:
            return "deviceMenuItem:" + text(item.representedObject.value_or(""));
        case MenuItem::Kind::featureToggle:
            return "featureToggle:" + text(item.toggle->title());
        case MenuItem::Kind::plain:
            return item.representedObject ? "menuItem:" + text(*item.representedObject)
                                          : "menuItem:" + text(item.title);
    }
    return {};
}

}  // namespace

struct QtStatusMenu::Entry {
    std::unique_ptr<QtStatusMenu> submenu;
    Subscription observation;
};

QString plainActionText(const std::string& value) {
    return text(value).replace('&', QStringLiteral("&&"));
}

QIcon menuIcon(const MenuImage& image, const MenuImageSource& images) {
    TemplateImage picture =
        image.source == MenuImage::Source::asset
            ? images.asset(image.name, kPixelRatio)
            : images.symbol(image.name, SymbolImages::naturalPointSize, kPixelRatio);
    if (picture.isNull()) return {};
    if (image.size) picture = resized(picture, QSizeF(image.size->width, image.size->height));
    picture.isTemplate = image.isTemplate || picture.isTemplate;
    return toIcon(picture);
}

QIcon statusIcon(const StatusIcon& icon, const MenuImageSource& images, const QPalette& palette) {
    QImage canvas(int(StatusIcon::width * kPixelRatio), int(StatusIcon::height * kPixelRatio),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(kPixelRatio);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto* layer : {&icon.glyph, &icon.badge}) {
            const TemplateImage symbol =
                images.symbol(layer->symbol, layer->pointSize, kPixelRatio);
            if (symbol.isNull()) continue;  // the other layer is still drawn
            // The layers' rectangles count from the lower left.
            const auto& r = layer->destination;
            const QRectF target(r.x, StatusIcon::height - r.y - r.height, r.width, r.height);
            painter.drawImage(target, symbol.image);
        }
    }
    if (!icon.isTemplate) return toIcon(TemplateImage{canvas, false}, palette);
    return QIcon(QPixmap::fromImage(outlinedGlyph(canvas, palette.color(QPalette::WindowText))));
}

QImage outlinedGlyph(const QImage& shape, const QColor& ink) {
    // The panel behind a tray is the desktop's, light or dark whatever the window's theme: a rim
    // of the opposite tone keeps the shape readable where the glyph's own colour is lost.
    const QColor rim = contrastRatio(ink, Qt::white) >= contrastRatio(ink, Qt::black)
                           ? QColor(Qt::white)
                           : QColor(Qt::black);
    const QImage rimShape = tintedImage(shape, rim);
    QImage result(shape.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(shape.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rim: the shape spread by three quarters of a point in every direction.
    const qreal reach = 0.75;
    constexpr int kSteps = 16;
    for (int step = 0; step < kSteps; ++step) {
        const qreal angle = 2 * std::numbers::pi * step / kSteps;
        painter.drawImage(QPointF(reach * std::cos(angle), reach * std::sin(angle)), rimShape);
    }
    painter.drawImage(QPointF(0, 0), tintedImage(shape, ink));
    return result;
}

QtStatusMenu::QtStatusMenu(std::shared_ptr<StatusMenu> model, const MenuImageSource& images,
                           MenuRowStyle rowStyle)
    : model_(std::move(model)),
      images_(images),
      rowStyle_(rowStyle),
      menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName("statusMenu");
    for (const auto& item : model_->items()) menu_->addAction(makeAction(item));
    const auto& items = model_->items();
    if (std::any_of(items.begin(), items.end(), [](const MenuItem& item) {
            return item.kind == MenuItem::Kind::plain && item.isOn && item.image;
        })) {
        checkColumn_ = std::make_unique<CheckColumnStyle>();
        menu_->setStyle(checkColumn_.get());
    }
    changes_ = model_->changed.subscribe([this](const StatusMenu::Change& c) { change(c); });
    StatusMenu* raw = model_.get();
    opening_ = QObject::connect(menu_.get(), &QMenu::aboutToShow, [raw] { raw->willOpen(); });
    closing_ = QObject::connect(menu_.get(), &QMenu::aboutToHide, [raw] { raw->didClose(); });
}

QtStatusMenu::~QtStatusMenu() {
    // A menu that goes away is not a menu the user closed.
    QObject::disconnect(opening_);
    QObject::disconnect(closing_);
    changes_.cancel();
    // The actions' widgets observe the store; they go before the entries they belong to.
    const auto actions = menu_->actions();
    for (auto* action : actions) removeAction(action);
}

QAction* QtStatusMenu::makeAction(const MenuItem& item) {
    auto entry = std::make_unique<Entry>();
    QAction* action = nullptr;
    const bool widgets = rowStyle_ == MenuRowStyle::widgets;
    switch (item.kind) {
        case MenuItem::Kind::separator:
            action = new QAction(menu_.get());
            action->setSeparator(true);
            break;
        case MenuItem::Kind::deviceRow:
            if (widgets) {
                auto* widgetAction = new QWidgetAction(menu_.get());
                auto* row = new DeviceRowWidget(images_);
                row->show(*item.deviceRow);
                widgetAction->setDefaultWidget(row);
                action = widgetAction;
            } else {
                action = new QAction(deviceRowText(*item.deviceRow), menu_.get());
            }
            break;
        case MenuItem::Kind::featureToggle:
            if (widgets) {
                auto* widgetAction = new QWidgetAction(menu_.get());
                widgetAction->setDefaultWidget(new ToggleRowWidget(item.toggle));
                action = widgetAction;
            } else {
                action = new QAction(plainActionText(item.toggle->title()), menu_.get());
                action->setCheckable(true);
                entry->observation =
                    item.toggle->observe([action](bool isOn) { action->setChecked(isOn); });
                QObject::connect(action, &QAction::triggered,
                                 [toggle = item.toggle] { toggle->tap(); });
            }
            break;
        case MenuItem::Kind::plain:
            // No shortcut: a tray menu has no window for one to work in, so none is shown.
            action = new QAction(plainActionText(item.title), menu_.get());
            // Only a checked entry shows a mark, as in the system's menus.
            if (item.isOn) markCurrentChoice(action);
            if (item.image) {
                action->setIcon(menuIcon(*item.image, images_));
            }
            if (item.submenu) {
                entry->submenu = std::make_unique<QtStatusMenu>(item.submenu, images_, rowStyle_);
                // The profiles' list: as long as the user made it.
                makeScrollable(entry->submenu->menu());
                action->setMenu(entry->submenu->menu());
            }
            if (item.action) {
                QObject::connect(action, &QAction::triggered, [this, action] {
                    const auto position = menu_->actions().indexOf(action);
                    if (position < 0 || std::size_t(position) >= model_->items().size()) return;
                    const MenuItem chosen = model_->items()[std::size_t(position)];
                    chosen.action(chosen);
                });
            }
            break;
    }
    action->setObjectName(objectNameOf(item));
    entries_.emplace(action, std::move(entry));
    return action;
}

void QtStatusMenu::removeAction(QAction* action) {
    menu_->removeAction(action);
    delete action;  // and with a widget action its widget
    entries_.erase(action);
}

void QtStatusMenu::change(const StatusMenu::Change& change) {
    const auto actions = menu_->actions();
    const auto index = qsizetype(change.index);
    switch (change.kind) {
        case StatusMenu::Change::Kind::inserted: {
            QAction* before = index < actions.size() ? actions[index] : nullptr;
            menu_->insertAction(before, makeAction(model_->items()[change.index]));
            break;
        }
        case StatusMenu::Change::Kind::removed:
            if (index < actions.size()) removeAction(actions[index]);
            break;
        case StatusMenu::Change::Kind::viewReplaced: {
            if (index >= actions.size()) return;
            const auto& view = *model_->items()[change.index].deviceRow;
            if (auto* widgetAction = qobject_cast<QWidgetAction*>(actions[index])) {
                if (auto* row = dynamic_cast<DeviceRowWidget*>(widgetAction->defaultWidget())) {
                    row->show(view);
                }
            } else {
                actions[index]->setText(deviceRowText(view));
            }
            break;
        }
    }
}

}  // namespace clikora::ui
