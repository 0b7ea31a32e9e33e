#pragma once

#include <QLabel>
#include <string_view>

namespace clikora::ui {

// A symbol on a small filled circle, 30 points across; the symbol keeps the foreground colour
// of where it is placed.
class CircleIcon final : public QLabel {
public:
    explicit CircleIcon(std::string_view systemName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace clikora::ui
