#include "ui/PageStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/EventWatch.h"

namespace clikora::ui {

namespace {
QFont sized(qreal pointSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}
}  // namespace

QFont titleFont() {
    return sized(17, QFont::DemiBold);
}
QFont headlineFont() {
    return sized(13, QFont::DemiBold);
}
QFont subheadlineFont() {
    return sized(11, QFont::Normal);
}
QFont captionFont() {
    return sized(10, QFont::Normal);
}
QFont systemFont(int pointSize, QFont::Weight weight) {
    return sized(pointSize, weight);
}

QColor tintColor(PageTint tint, const QWidget* widget) {
    switch (tint) {
        case PageTint::accent:
            return widget ? widget->palette().color(QPalette::Highlight) : QColor(0, 122, 255);
        case PageTint::orange:
            return QColor(255, 149, 0);
        case PageTint::blue:
            return QColor(0, 122, 255);
        case PageTint::red:
            return QColor(255, 59, 48);
        case PageTint::green:
            return QColor(52, 199, 89);
    }
    return {};
}

namespace {
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& color) {
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}
QColor mixed(const QColor& front, const QColor& back, double weight) {
    return QColor::fromRgbF(float(front.redF() * weight + back.redF() * (1 - weight)),
                            float(front.greenF() * weight + back.greenF() * (1 - weight)),
                            float(front.blueF() * weight + back.blueF() * (1 - weight)));
}
// The tone of explanatory text as the platform draws it: the text at about half strength.
constexpr double kSecondaryWeight = 0.55;
// A little above 4.5:1, so that rounding to whole channel values never drops below it.
constexpr double kSecondaryContrast = 4.6;
// Symbols and the outlines of controls: 3:1, with the same room for rounding.
constexpr double kSymbolContrast = 3.1;
}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {
// A palette whose background is the accent: that of a chosen row.
bool standsOnAccent(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window) ==
           palette.color(QPalette::Active, QPalette::Highlight);
}
}  // namespace

namespace {
// The first of `tone`'s colours, from `weight` on towards 1, that reads at the secondary contrast
// against both the window and a card; the text colour when none does.
template <class Tone>
QColor firstReadable(const QPalette& palette, double weight, Tone tone) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    for (; weight < 1.0; weight += 0.025) {
        const QColor candidate = tone(weight);
        if (contrastRatio(candidate, window) >= kSecondaryContrast &&
            contrastRatio(candidate, base) >= kSecondaryContrast) {
            return candidate;
        }
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}
}  // namespace

QColor secondaryColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return firstReadable(palette, kSecondaryWeight,
                         [&](double weight) { return mixed(text, window, weight); });
}

QColor accentTextColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    return firstReadable(palette, 0.0, [&](double weight) { return mixed(text, accent, weight); });
}

QColor secondaryColor(const QWidget* widget) {
    return secondaryColor(widget ? widget->palette() : QApplication::palette());
}

namespace {
// Works a toned widget's colour out again from the palette it inherits.
class ForegroundTone final : public QObject {
public:
    using QObject::QObject;

    static void apply(QWidget* widget) {
        const QWidget* parent = widget->parentWidget();
        const QPalette& inherited = parent ? parent->palette() : QApplication::palette();
        const QString kind = widget->property(kToneProperty).toString();
        // On a chosen row every text takes the row's text colour: the selection under it may be
        // drawn a shade lighter where it has the keyboard focus, and leaves no room for a tone.
        const QColor tone =
            standsOnAccent(inherited) ? inherited.color(QPalette::Active, QPalette::WindowText)
            : kind == QLatin1String(kAccentTone)       ? accentTextColor(inherited)
            : kind == QLatin1String(kAccentSymbolTone) ? accentSymbolColor(inherited)
                                                       : secondaryColor(inherited);
        // Setting the palette announces a change of its own; an equal colour ends the round.
        if (widget->palette().color(QPalette::Active, QPalette::WindowText) == tone) return;
        setForeground(widget, tone);
    }

    static constexpr const char* kToneProperty = "foregroundTone";
    static constexpr const char* kAccentTone = "accent";
    static constexpr const char* kAccentSymbolTone = "accentSymbol";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::PaletteChange:
            case QEvent::ParentChange:
                if (watched->isWidgetType()) apply(static_cast<QWidget*>(watched));
                break;
            default:
                break;
        }
        return false;
    }
};

void setTone(QWidget* widget, const char* tone) {
    watch<ForegroundTone>(widget);
    widget->setProperty(ForegroundTone::kToneProperty, QString::fromLatin1(tone));
    ForegroundTone::apply(widget);
}
}  // namespace

namespace {
// Paints the segments itself, in the colours of the palette in force when painted.
class SegmentLook final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* segment = qobject_cast<QAbstractButton*>(watched);
        if (!segment) return false;
        paint(*segment);
        return true;
    }

private:
    static void paint(QAbstractButton& segment) {
        // Only the strip's outer ends are rounded.
        bool first = true, last = true;
        if (const QWidget* strip = segment.parentWidget()) {
            for (const auto* other :
                 strip->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (other == &segment || !other->isVisible()) continue;
                first = first && other->x() > segment.x();
                last = last && other->x() < segment.x();
            }
        }
        const QPalette& palette = segment.palette();
        const auto group = segment.isEnabled() ? QPalette::Active : QPalette::Disabled;
        const bool chosen = segment.isChecked();
        QColor fill = chosen ? palette.color(group, QPalette::Highlight)
                             : palette.color(group, QPalette::Button);
        if (segment.isDown()) fill = fill.darker(112);
        const QColor edge = mixed(palette.color(QPalette::Active, QPalette::WindowText),
                                  palette.color(QPalette::Active, QPalette::Window), 0.28);
        constexpr qreal radius = 5;
        QRectF shape = QRectF(segment.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (!first) shape.adjust(-2 * radius, 0, 0, 0);
        if (!last) shape.adjust(0, 0, 2 * radius, 0);
        QPainter painter(&segment);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(segment.rect());
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, radius, radius);
        if (!first) {
            painter.drawLine(QPointF(0.5, 0.5), QPointF(0.5, segment.height() - 0.5));
        }
        // The keyboard's place: a ring inside the segment, in a colour that stands out from its
        // fill (the accent on a plain segment, the text on the accent of the chosen one).
        if (segment.hasFocus()) {
            painter.setPen(QPen(chosen ? palette.color(group, QPalette::HighlightedText)
                                       : palette.color(group, QPalette::Highlight),
                                2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(segment.rect()).adjusted(2.5, 2.5, -2.5, -2.5),
                                    radius - 2, radius - 2);
        }
        painter.setPen(chosen ? palette.color(group, QPalette::HighlightedText)
                              : palette.color(group, QPalette::ButtonText));
        painter.setFont(segment.font());
        const QRect room = segment.rect().adjusted(3, 0, -3, 0);
        const QString text =
            QString(segment.text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        painter.drawText(room, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, room.width()));
    }
};
}  // namespace

void markSegments(QWidget* picker) {
    for (auto* segment :
         picker->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        watch<SegmentLook>(segment);
    }
}

void setSecondaryForeground(QWidget* widget) {
    setTone(widget, "secondary");
}

void setAccentForeground(QWidget* widget) {
    setTone(widget, ForegroundTone::kAccentTone);
}

void setAccentSymbolForeground(QWidget* widget) {
    setTone(widget, ForegroundTone::kAccentSymbolTone);
}

QColor accentSymbolColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // On the accent itself (a chosen row) the symbol takes the text colour it stands beside.
    if (standsOnAccent(palette)) return text;
    // Elsewhere the accent, shaded towards the text just enough for 3:1 against the window.
    for (double weight = 0; weight < 1.0; weight += 0.025) {
        const QColor candidate = mixed(text, accent, weight);
        if (contrastRatio(candidate, window) >= kSymbolContrast) return candidate;
    }
    return text;
}

// The rows' own widgets of a list know nothing of the selection drawn under them: a chosen row
// takes the selection's colours, the others those of the list again.
void markChosenRows(QListWidget* list) {
    for (int index = 0; index < list->count(); ++index) {
        QListWidgetItem* item = list->item(index);
        QWidget* row = list->itemWidget(item);
        if (!row) continue;
        if (!item->isSelected()) {
            if (row->property("chosen").toBool()) {
                row->setProperty("chosen", false);
                row->setPalette(QPalette());
            }
            continue;
        }
        const QPalette& outer = list->palette();
        QPalette chosen;
        for (const auto role : {QPalette::Window, QPalette::Base}) {
            chosen.setColor(role, outer.color(QPalette::Active, QPalette::Highlight));
        }
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            chosen.setColor(role, outer.color(QPalette::Active, QPalette::HighlightedText));
        }
        row->setProperty("chosen", true);
        row->setPalette(chosen);
    }
}

namespace {
class ChosenRows final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            if (auto* list = qobject_cast<QListWidget*>(watched)) markChosenRows(list);
        }
        return false;
    }
};
}  // namespace

void followRowSelection(QListWidget* list) {
    watch<ChosenRows>(list);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                     [list] { markChosenRows(list); });
    markChosenRows(list);
}

void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

namespace {
class RoleMenu final : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        if (!action || !action->property("destructive").toBool() || !action->isEnabled()) return;
        const QColor red = tintColor(PageTint::red, this);
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            option->palette.setColor(QPalette::Active, role, red);
            option->palette.setColor(QPalette::Inactive, role, red);
        }
    }
};
}  // namespace

QMenu* roleMenu(QWidget* parent) {
    return new RoleMenu(parent);
}

void setDestructive(QAction* action) {
    action->setProperty("destructive", true);
}

int ScrollingMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* answer) const {
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, answer);
}

void makeScrollable(QMenu* menu) {
    if (dynamic_cast<const ScrollingMenuStyle*>(menu->style())) return;
    // The menu does not own its style; as its child the style goes with it.
    auto* style = new ScrollingMenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
}

namespace {
// A hairline in the separator colour of the palette in force when it is painted; the style's
// sunken line is drawn with the palette's light role, a glare on a dark window.
class SeparatorLine final : public QFrame {
public:
    SeparatorLine(Qt::Orientation orientation, QWidget* parent) : QFrame(parent) {
        setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
        setFrameShadow(QFrame::Plain);
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        } else {
            setFixedWidth(1);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), separatorColor(palette()));
    }
};
}  // namespace

QColor separatorColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return mixed(text, window, 0.16);
}

QFrame* divider(QWidget* parent) {
    return new SeparatorLine(Qt::Horizontal, parent);
}

QFrame* verticalDivider(QWidget* parent) {
    return new SeparatorLine(Qt::Vertical, parent);
}

QWidget* insetDivider(const QMargins& margins, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->addWidget(divider(holder));
    return holder;
}

namespace {
// Paints the widget as it paints itself, then a ring inside its edge while the keyboard is on it.
class KeyboardFocusRing final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->hasFocus() || !widget->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            return false;
        }
        static_cast<QObject*>(widget)->event(event);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        // On a chosen cell, which stands on the accent, the ring takes the text on it.
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const bool onAccent = button && button->isChecked();
        painter.setPen(
            QPen(widget->palette().color(
                     QPalette::Active, onAccent ? QPalette::HighlightedText : QPalette::Highlight),
                 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), 4, 4);
        return true;
    }
};
}  // namespace

void drawKeyboardFocus(QWidget* widget) {
    watch<KeyboardFocusRing>(widget);
}

namespace {
// Qt's own box is edged in a shade of the window colour, all but invisible on a dark window: the
// edge is drawn again in a colour that keeps 3:1.
class OutlinedCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        QCheckBox::paintEvent(event);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(controlOutlineColor(palette(), isEnabled()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -1.5, -1.5), 2, 2);
    }
};
}  // namespace

QCheckBox* outlinedCheckBox(const QString& text, QWidget* parent) {
    return new OutlinedCheckBox(text, parent);
}

QColor controlOutlineColor(const QPalette& palette, bool enabled) {
    if (!enabled) return palette.color(QPalette::Disabled, QPalette::WindowText);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    for (double weight = 0.3; weight < 1.0; weight += 0.025) {
        const QColor candidate = mixed(text, window, weight);
        if (contrastRatio(candidate, window) >= kSymbolContrast &&
            contrastRatio(candidate, base) >= kSymbolContrast) {
            return candidate;
        }
    }
    return text;
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

QString actionText(std::string_view text) {
    return toQString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setFittedButtonText(QToolButton* button, const QString& text) {
    button->setText(QString());
    const int room = button->maximumWidth() - button->sizeHint().width();
    button->setText(button->fontMetrics()
                        .elidedText(text, Qt::ElideRight, room)
                        .replace(QLatin1Char('&'), QStringLiteral("&&")));
}

}  // namespace clikora::ui
