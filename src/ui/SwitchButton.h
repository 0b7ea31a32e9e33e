#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace clikora::ui {

// An on/off switch: a rounded track with a sliding knob, checkable, operated by click or by the
// space bar once focused. Its colours come from its palette each time it is drawn, so it follows
// a change of theme without being told.
class SwitchButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void slideTo(bool on);

    double position_ = 0;  // 0 off, 1 on; between while the knob slides
    bool keyboardFocus_ = false;
    QVariantAnimation motion_;
};

}  // namespace clikora::ui
