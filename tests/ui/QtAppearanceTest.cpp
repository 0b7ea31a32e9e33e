// The theme over a desktop that hands the application palettes of its own while the program runs,
// as a platform theme does when its colours are changed.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/QtAppearance.h"

namespace clikora::testing {
namespace {

QString applicationWindowColor() {
    return QApplication::palette().color(QPalette::Window).name();
}

TEST(QtAppearance, SystemIsTheDesktopsLatestPaletteAndAChosenThemeStaysOverIt) {
    const QColor atStart(0xd8, 0xe4, 0xd8), later(0x2a, 0x24, 0x30), latest(0xf4, 0xee, 0xe0);
    const QColor light = ui::QtAppearance::palette(Appearance::aqua).color(QPalette::Window);
    const QColor dark = ui::QtAppearance::palette(Appearance::darkAqua).color(QPalette::Window);
    const auto desktopSets = [](const QColor& window) {
        QApplication::setPalette(QPalette(window.darker(110), window));
    };
    desktopSets(atStart);
    {
        ui::QtAppearance appearance;
        appearance.setAppearance(std::nullopt);
        EXPECT_EQ(applicationWindowColor(), atStart.name());

        // Changed while System is chosen; then Dark and System again.
        desktopSets(later);
        appearance.setAppearance(Appearance::darkAqua);
        EXPECT_EQ(applicationWindowColor(), dark.name());
        appearance.setAppearance(std::nullopt);
        EXPECT_EQ(applicationWindowColor(), later.name());

        // Changed while Light is chosen: Light stays until System is chosen.
        appearance.setAppearance(Appearance::aqua);
        desktopSets(latest);
        EXPECT_EQ(applicationWindowColor(), light.name());
        appearance.setAppearance(std::nullopt);
        EXPECT_EQ(applicationWindowColor(), latest.name());
    }
    QApplication::setPalette(QPalette());
}

}  // namespace
}  // namespace clikora::testing
