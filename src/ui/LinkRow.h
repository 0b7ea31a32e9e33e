#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace clikora::ui {

// A plain row button of a card: leading symbol, title, room, chevron. It takes clicks over its
// whole rectangle.
class LinkRow final : public QAbstractButton {
public:
    LinkRow(std::string_view icon, QWidget* titleWidget, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace clikora::ui
