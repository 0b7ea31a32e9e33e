#pragma once

#include <QPixmap>
#include <functional>
#include <string_view>

namespace clikora::ui {

// Draws a named symbol of the bundled icon set at a height in pixels; a null pixmap for a name
// the set lacks (and always, when no set is given).
using SymbolPixmap = std::function<QPixmap(std::string_view name, int pixelSize)>;

inline QPixmap symbolPixmap(const SymbolPixmap& symbols, std::string_view name, int pixelSize) {
    return symbols ? symbols(name, pixelSize) : QPixmap();
}

}  // namespace clikora::ui
