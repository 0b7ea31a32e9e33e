#include "ui/QtAppearance.h"

#include <QApplication>
#include <QPalette>

#include "ui/PaletteWatch.h"

namespace clikora::ui {

QtAppearance::QtAppearance()
    : desktopPalette_(std::make_unique<QPalette>(QApplication::palette())),
      watch_(std::make_unique<ApplicationPaletteWatch>([this] { paletteChanged(); })) {}

QtAppearance::~QtAppearance() = default;

QPalette QtAppearance::palette(Appearance appearance) {
    const bool dark = appearance == Appearance::darkAqua;
    const QColor window = dark ? QColor(0x2b, 0x2b, 0x2d) : QColor(0xec, 0xec, 0xec);
    const QColor base = dark ? QColor(0x1e, 0x1e, 0x20) : QColor(0xff, 0xff, 0xff);
    const QColor button = dark ? QColor(0x3a, 0x3a, 0x3d) : QColor(0xf6, 0xf6, 0xf6);
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1d, 0x1d, 0x1f);
    // White text on it keeps 4.5:1, also where a view draws the selection a shade lighter.
    const QColor accent(0x0a, 0x64, 0xd8);
    // Dimmed text still reads: 4.5:1 against the window, a card and a button.
    const QColor disabledText = dark ? QColor(0xa8, 0xa8, 0xac) : QColor(0x68, 0x68, 0x6d);
    const QColor disabledBase = dark ? QColor(0x26, 0x26, 0x28) : QColor(0xf4, 0xf4, 0xf4);
    // Explanatory text: 4.5:1 or more against both the window and a card.
    const QColor placeholder = dark ? QColor(0x9c, 0x9c, 0xa1) : QColor(0x6e, 0x6e, 0x73);
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, off ? disabledBase : base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::Text, off ? disabledText : text);
        palette.setColor(group, QPalette::WindowText, off ? disabledText : text);
        palette.setColor(group, QPalette::ButtonText, off ? disabledText : text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, off ? disabledText : placeholder);
        palette.setColor(group, QPalette::Highlight, off ? disabledText : accent);
        // A chosen segment that cannot be used stands on the dimmed text colour.
        palette.setColor(group, QPalette::HighlightedText, off && dark ? window : Qt::white);
        palette.setColor(group, QPalette::Link, accent);
        palette.setColor(group, QPalette::LinkVisited, accent);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        // The style's bevels and lines: soft steps around the button colour rather than the
        // white and black that a palette made from two colours gives a dark theme.
        palette.setColor(group, QPalette::Light, dark ? button.lighter(125) : Qt::white);
        palette.setColor(group, QPalette::Midlight, dark ? button.lighter(112) : button);
        palette.setColor(group, QPalette::Mid,
                         dark ? QColor(0x55, 0x55, 0x59) : QColor(0xb8, 0xb8, 0xbc));
        palette.setColor(group, QPalette::Dark,
                         dark ? QColor(0x1a, 0x1a, 0x1c) : QColor(0x9e, 0x9e, 0xa2));
        palette.setColor(group, QPalette::Shadow,
                         dark ? QColor(0x0c, 0x0c, 0x0d) : QColor(0x6e, 0x6e, 0x73));
    }
    return palette;
}

void QtAppearance::setAppearance(std::optional<Appearance> appearance) {
    chosen_ = appearance;
    apply(appearance ? palette(*appearance) : *desktopPalette_);
}

void QtAppearance::apply(const QPalette& palette) {
    // The application announces the new palette before this returns.
    applying_ = true;
    QApplication::setPalette(palette);
    applying_ = false;
}

// A palette the platform theme derives itself (nothing set, every role left to the theme) keeps
// following the desktop when set again; one that the desktop sets as the application's must be
// kept here, the latest one.
void QtAppearance::paletteChanged() {
    if (applying_) return;
    *desktopPalette_ = QApplication::palette();
    if (chosen_) apply(palette(*chosen_));
}

}  // namespace clikora::ui
