#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace clikora::ui {

// A page of the window: a vertical scroll view with one column, 32 points of margin on every
// side, at most 700 points wide margins included, centred at the top of the page.
class SettingsPage : public QScrollArea {
public:
    explicit SettingsPage(int spacing, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

}  // namespace clikora::ui
