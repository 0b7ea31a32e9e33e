#pragma once

#include <memory>

#include "state/ApplicationAppearance.h"

class QPalette;

namespace clikora::ui {

class ApplicationPaletteWatch;

// The theme as the program's palette: light and dark palettes of our own, or the desktop's for
// none. Icons drawn as templates follow the palette. Made after the QApplication; main thread
// only.
class QtAppearance final : public ApplicationAppearance {
public:
    // Takes the palette in use now as the desktop's, and after it every application palette that
    // is not one of ours: a desktop may hand the application its colours at any time. While a
    // theme of ours is chosen, it stays over them.
    QtAppearance();
    ~QtAppearance() override;

    void setAppearance(std::optional<Appearance> appearance) override;

    static QPalette palette(Appearance appearance);

private:
    void apply(const QPalette& palette);
    void paletteChanged();

    std::optional<Appearance> chosen_;
    std::unique_ptr<QPalette> desktopPalette_;
    bool applying_ = false;
    std::unique_ptr<ApplicationPaletteWatch> watch_;
};

}  // namespace clikora::ui
