#include "ui/QtAppearance.h"

#include <QApplication>
#include <QPalette>

namespace clikora::ui {

QtAppearance::QtAppearance()
    : systemPalette_(std::make_unique<QPalette>(QApplication::palette())) {}

QtAppearance::~QtAppearance() = default;

QPalette QtAppearance::palette(Appearance appearance) {
    const bool dark = appearance == Appearance::darkAqua;
    const QColor window = dark ? QColor(0x2b, 0x2b, 0x2d) : QColor(0xec, 0xec, 0xec);
    const QColor base = dark ? QColor(0x1e, 0x1e, 0x20) : QColor(0xff, 0xff, 0xff);
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1d, 0x1d, 0x1f);
    const QColor accent(0x0a, 0x84, 0xff);
    QPalette palette(text, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::PlaceholderText,
                     dark ? QColor(0x8e, 0x8e, 0x93) : QColor(0x8a, 0x8a, 0x8e));
    return palette;
}

void QtAppearance::setAppearance(std::optional<Appearance> appearance) {
    QApplication::setPalette(appearance ? palette(*appearance) : *systemPalette_);
}

}  // namespace clikora::ui
