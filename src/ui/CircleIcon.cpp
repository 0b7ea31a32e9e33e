#include "ui/CircleIcon.h"

#include <QPainter>

#include "ui/Symbols.h"

namespace clikora::ui {

CircleIcon::CircleIcon(std::string_view systemName, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("circleIcon"));
    setFixedSize(30, 30);
    setAlignment(Qt::AlignCenter);
    setSymbol(this, systemName, 15);
}

void CircleIcon::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawEllipse(rect());
    }
    QLabel::paintEvent(event);
}

}  // namespace clikora::ui
