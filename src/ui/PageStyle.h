#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <string_view>

#include "app/ActivityPageContent.h"

class QFrame;
class QLabel;
class QMargins;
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
// The secondary foreground colour of explanatory text.
QColor secondaryColor(const QWidget* widget);
void setForeground(QWidget* widget, const QColor& color);

// A label that shows outside text verbatim: no rich text, no mnemonics.
// A thin horizontal line between rows.
QFrame* divider(QWidget* parent);
// A divider inset by `margins` within a holder of its own.
QWidget* insetDivider(const QMargins& margins, QWidget* parent);

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
// An action or button text: `&` doubled, so a name never turns into a shortcut.
QString actionText(std::string_view text);

}  // namespace clikora::ui
