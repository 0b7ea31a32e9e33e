#include "ui/SettingsCard.h"

#include <QPainter>
#include <QVBoxLayout>

namespace clikora::ui {

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("settingsCard"));
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(14, 12, 14, 12);
    content_->setSpacing(0);
    content_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The style's panel line is centred on the card's edge, so at a fractional scale the half
// outside is clipped and where the card starts between two pixels the whole line can go; this
// one lies inside the edge, the style's colour and width.
void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor outline = palette().color(QPalette::Window).darker(140).lighter(108);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace clikora::ui
