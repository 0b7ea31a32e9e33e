#pragma once

#include <QAccessible>
#include <QString>

class QComboBox;
class QWidget;

namespace clikora::ui {

// What a screen reader is told about controls whose Qt default says too little: a role of our
// choosing and the value the control shows, as text. The interface for such a widget is made on
// demand by a factory installed with the first of these calls.

// A control announced with `role` (a segment as a radio item, a strip of them as a group, a
// picker button as a menu button); its name stays its accessible name.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// The value a control shows (a slider's "0.017", a picker button's chosen entry), told to a
// screen reader as its value; announced as a change when the control has focus.
void setAccessibleValue(QWidget* widget, const QString& value);

// A picker named by its label, with the chosen entry as its value: Qt's own interface names a
// combo box by its current text on this platform.
void setAccessibleLabel(QComboBox* picker, const QString& label);

// A strip of checkable buttons offering one choice: a group named `name` of radio items.
void presentAsChoiceGroup(QWidget* strip, const QString& name);

}  // namespace clikora::ui
