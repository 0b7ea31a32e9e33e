#pragma once

#include <QColor>
#include <QIcon>
#include <string>
#include <string_view>

class QLabel;
class QPalette;
class QWidget;

namespace clikora::ui {

// The bundled symbol set (SymbolLibrary::shared()), keyed by the symbol names the pages use;
// names beginning with "brand_" are the profiles' brand marks among the assets. An unknown name
// gives a null icon, and the page shows nothing in its place.
//
// A symbol icon is a template: it is drawn when painted, in the application palette's colour for
// its mode (button text, the disabled text, or the highlighted text of a chosen menu row), so it
// follows a change of theme or of the desktop's palette.
// A chosen cell of a grid sits on the accent colour: `checkedOnAccent` draws the icon's checked
// state in the highlighted-text colour.
enum class CheckedSymbol { plain, onAccent };
QIcon symbolIcon(std::string_view name, CheckedSymbol checked = CheckedSymbol::plain);

// The symbol a profile icon name is drawn with: a brand without an image of its own falls back to
// "computermouse"; other names are symbols themselves.
std::string profileIconSymbol(std::string_view iconName);
// The name a person reads for a profile icon ("Logitech" for "brand_logitech").
std::string profileIconTitle(std::string_view iconName);

// Shows a symbol on a label at `size` points, in the label's foreground colour; it is drawn anew
// whenever the label's palette, its enabled state or its screen changes, so a colour given with
// setForeground or a new theme reaches it. The label's "symbolName" property names it either
// way, for tests and accessibility.
void setSymbol(QLabel* label, std::string_view name, int size);
// Draws the label's symbol at a fraction of its foreground's opacity (a faded empty-state mark).
void setSymbolOpacity(QLabel* label, double opacity);

// A new label showing a symbol, as `setSymbol` does.
QLabel* symbolLabel(std::string_view name, int size, QWidget* parent);

}  // namespace clikora::ui
