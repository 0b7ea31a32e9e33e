#pragma once

#include <QFrame>

class QVBoxLayout;

namespace clikora::ui {

// An untitled panel holding one group of settings; it spans the width of its column and keeps
// its content at the leading edge.
class SettingsCard final : public QFrame {
public:
    explicit SettingsCard(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

}  // namespace clikora::ui
