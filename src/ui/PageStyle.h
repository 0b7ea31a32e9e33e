#pragma once

#include <QColor>
#include <QFont>
#include <QProxyStyle>
#include <QString>
#include <string_view>

#include "app/ActivityPageContent.h"

class QFrame;
class QCheckBox;
class QLabel;
class QListWidget;
class QMargins;
class QMenu;
class QAction;
class QPalette;
class QToolButton;
class QWidget;

#include "ui/PlainText.h"

namespace clikora::ui {

// The window's text styles, in the sizes of the platform the pages were drawn for.
QFont titleFont();        // title 2, semibold
QFont headlineFont();     // headline
QFont subheadlineFont();  // subheadline
QFont captionFont();      // caption
QFont systemFont(int pointSize, QFont::Weight weight);

QColor tintColor(PageTint tint, const QWidget* widget);
// The secondary foreground colour of explanatory text: the text colour toned down towards the
// background, but never below a contrast of 4.5:1 against the window or the card background.
QColor secondaryColor(const QPalette& palette);
QColor secondaryColor(const QWidget* widget);
// The contrast ratio of two opaque colours as WCAG defines it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
void setForeground(QWidget* widget, const QColor& color);
// Text in the accent colour: the palette's accent shaded towards its text colour (darker on a
// light window, lighter on a dark one) just enough for the same contrast as secondary text.
QColor accentTextColor(const QPalette& palette);
// Gives a widget's text (and its symbol) the secondary colour of the palette it sits in, worked
// out again whenever that palette changes (a theme switch, the desktop's colours).
void setSecondaryForeground(QWidget* widget);
// The same with the accent text colour.
void setAccentForeground(QWidget* widget);
// A symbol in the accent colour, or in the text colour where it stands on the accent (a chosen
// row), worked out again whenever the palette it inherits changes.
void setAccentSymbolForeground(QWidget* widget);
QColor accentSymbolColor(const QPalette& palette);
// Gives the widgets of a list's rows the selection's colours while their row is chosen (their
// texts, symbols and secondary texts follow), now and whenever the selection or the palette
// changes; once a list.
void followRowSelection(QListWidget* list);
// The same once, for a selection changed or rows made while the list's signals were blocked.
void markChosenRows(QListWidget* list);

// Draws the checkable buttons of a segmented picker (its direct children, made before this call)
// as one strip whose chosen segment stands on the accent colour, in the colours of the palette
// in force when painted: the style's own pressed look is all but invisible on a dark window.
void markSegments(QWidget* picker);

// A pull-down menu whose actions may carry a role: an action marked with `setDestructive` is
// written in red, as a destructive button is.
QMenu* roleMenu(QWidget* parent);
void setDestructive(QAction* action);

// A menu taller than the screen scrolls, with arrows at its ends, rather than spreading into
// columns wider than the screen whose last entries cannot be reached. A menu that has a style of
// its own keeps it: such a style derives from this one.
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override;
};
void makeScrollable(QMenu* menu);

// A label that shows outside text verbatim: no rich text, no mnemonics.
// A thin horizontal line between rows, and a vertical one between columns, in the separator
// colour of the palette in force when they are painted.
QFrame* divider(QWidget* parent);
QFrame* verticalDivider(QWidget* parent);
QColor separatorColor(const QPalette& palette);
// A divider inset by `margins` within a holder of its own.
QWidget* insetDivider(const QMargins& margins, QWidget* parent);

// A ring in the accent colour inside the widget's edge while it has the keyboard focus, for a
// control whose style draws none (a flat button, a default button, one with a style sheet).
void drawKeyboardFocus(QWidget* widget);

// A check box whose empty box keeps an edge of 3:1 against the window in either theme.
QCheckBox* outlinedCheckBox(const QString& text, QWidget* parent);
// The edge of a control that must show where it is: 3:1 against the window and a card; the
// dimmed text colour for one that cannot be used.
QColor controlOutlineColor(const QPalette& palette, bool enabled);

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
// An action or button text: `&` doubled, so a name never turns into a shortcut.
QString actionText(std::string_view text);
// Shows `text` on a button of fixed width, cut at its end only where it does not fit beside the
// button's symbol and menu indicator; never read as a shortcut.
void setFittedButtonText(QToolButton* button, const QString& text);

}  // namespace clikora::ui
