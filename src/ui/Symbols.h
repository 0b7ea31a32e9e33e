#pragma once

#include <QIcon>
#include <string>
#include <string_view>

class QLabel;
class QWidget;

namespace clikora::ui {

// The bundled symbol set, keyed by the symbol names the pages use and found through Qt's
// "symbols:" search path (the application points it at its resources). An unknown name gives a
// null icon, and the page shows nothing in its place.
QIcon symbolIcon(std::string_view name);

// The symbol a profile icon name is drawn with: a brand without an image of its own falls back to
// "computermouse"; other names are symbols themselves.
std::string profileIconSymbol(std::string_view iconName);

// Shows a symbol on a label at `size` points; the label's "symbolName" property names it either
// way, for tests and accessibility.
void setSymbol(QLabel* label, std::string_view name, int size);

// A new label showing a symbol, as `setSymbol` does.
QLabel* symbolLabel(std::string_view name, int size, QWidget* parent);

}  // namespace clikora::ui
