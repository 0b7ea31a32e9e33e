#include "ui/SwitchButton.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace clikora::ui {

namespace {

constexpr int kSwitchRingRoom = 2;

QColor switchBlend(const QColor& from, const QColor& to, double amount) {
    auto mix = [amount](float a, float b) { return a + (b - a) * float(amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

}  // namespace

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent), motion_(this) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    motion_.setDuration(150);
    motion_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
}

QSize SwitchButton::sizeHint() const {
    // A 38 by 22 track with room around it for the focus ring.
    return QSize(38 + 2 * kSwitchRingRoom, 22 + 2 * kSwitchRingRoom);
}

// A value set from outside (a store's, under a signal blocker) passes here; a click's or the
// space bar's flip does not, Qt holds this call back for it and goes through the next one.
void SwitchButton::checkStateSet() {
    slideTo(isChecked());
}

void SwitchButton::nextCheckState() {
    QAbstractButton::nextCheckState();
    slideTo(isChecked());
}

// Only a switch reached by the keyboard shows its focus ring; a clicked one does not.
void SwitchButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                     event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SwitchButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

void SwitchButton::slideTo(bool on) {
    const double target = on ? 1.0 : 0.0;
    if (motion_.state() == QAbstractAnimation::Running && motion_.endValue().toDouble() == target)
        return;
    motion_.stop();
    if (isVisible() && position_ != target) {
        motion_.setStartValue(position_);
        motion_.setEndValue(target);
        motion_.start();
    } else {
        position_ = target;
    }
    update();
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();

    const QRectF track = QRectF(rect()).adjusted(kSwitchRingRoom, kSwitchRingRoom, -kSwitchRingRoom,
                                                 -kSwitchRingRoom);
    const double radius = track.height() / 2;

    if (hasFocus() && keyboardFocus_) {
        QColor ring = colours.color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, kSwitchRingRoom));
        painter.setBrush(Qt::NoBrush);
        const double out = kSwitchRingRoom / 2.0;
        painter.drawRoundedRect(track.adjusted(-out, -out, out, out), radius + out, radius + out);
    }

    const double inset = 2;
    const double knob = track.height() - 2 * inset;
    const double x = track.left() + inset + position_ * (track.width() - 2 * inset - knob);
    const QRectF knobRect(x, track.top() + inset, knob, knob);

    // One that cannot be used: an outline and a knob in the dimmed text colour, which keeps its
    // contrast where a faded track would all but vanish.
    if (!isEnabled()) {
        const QColor dimmed = colours.color(QPalette::Disabled, QPalette::WindowText);
        painter.setPen(QPen(dimmed, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dimmed);
        painter.drawEllipse(knobRect);
        return;
    }

    QColor off = colours.color(QPalette::WindowText);
    off.setAlphaF(0.22f);
    QColor on = colours.color(QPalette::Highlight);
    QColor fill = switchBlend(off, on, position_);
    if (isDown()) fill = fill.darker(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    QColor shadow = colours.color(QPalette::Shadow);
    shadow.setAlphaF(0.25f);
    painter.setBrush(shadow);
    painter.drawEllipse(knobRect.translated(0, 0.75));
    painter.setBrush(colours.color(QPalette::HighlightedText));
    painter.drawEllipse(knobRect);
}

}  // namespace clikora::ui
