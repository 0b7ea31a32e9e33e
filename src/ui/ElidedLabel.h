#pragma once

#include <QLabel>

namespace clikora::ui {

// One line of plain text, cut at its end to the room it is given when drawn: a long text never
// widens what holds it. Its text stays whole for whoever reads it.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace clikora::ui
