#pragma once

#include <QWidget>

class QCheckBox;

namespace clikora::ui {

// A setting's title, an optional explanation and its switch.
class SettingsToggleRow final : public QWidget {
    Q_OBJECT
public:
    // Texts are shown verbatim; an empty subtitle shows no second line.
    SettingsToggleRow(const QString& title, const QString& subtitle = {},
                      QWidget* parent = nullptr);

    bool isOn() const;
    // Moves the switch without announcing it: a store's value coming back is no user's choice.
    void setOn(bool on);
    QCheckBox* toggle() const { return toggle_; }

signals:
    // The user flipped the switch.
    void toggled(bool on);

private:
    QCheckBox* toggle_;
};

}  // namespace clikora::ui
