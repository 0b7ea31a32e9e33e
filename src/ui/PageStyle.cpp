#include "ui/PageStyle.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QWidget>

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

QColor secondaryColor(const QWidget* widget) {
    QColor color = widget ? widget->palette().color(QPalette::WindowText) : QColor(Qt::black);
    color.setAlphaF(0.55f);
    return color;
}

void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* insetDivider(const QMargins& margins, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->addWidget(divider(holder));
    return holder;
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

}  // namespace clikora::ui
