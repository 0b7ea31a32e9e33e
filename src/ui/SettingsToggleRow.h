#pragma once

#include <QWidget>

namespace clikora::ui {

class SwitchButton;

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
    SwitchButton* toggle() const { return toggle_; }

signals:
    // The user flipped the switch.
    void toggled(bool on);

private:
    SwitchButton* toggle_;
};

}  // namespace clikora::ui
