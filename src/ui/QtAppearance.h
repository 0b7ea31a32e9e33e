#pragma once

#include <memory>

#include "state/ApplicationAppearance.h"

class QPalette;

namespace clikora::ui {

// The theme as the program's palette: light and dark palettes of our own, or the style's own
// (following the desktop) for none. Icons drawn as templates follow the palette.
class QtAppearance final : public ApplicationAppearance {
public:
    // Keeps the palette in use now as the one that follows the desktop.
    QtAppearance();
    ~QtAppearance() override;

    void setAppearance(std::optional<Appearance> appearance) override;

    static QPalette palette(Appearance appearance);

private:
    std::unique_ptr<QPalette> systemPalette_;
};

}  // namespace clikora::ui
