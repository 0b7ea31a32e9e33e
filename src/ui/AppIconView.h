#pragma once

#include <QPixmap>
#include <QWidget>

namespace clikora::platform {
class Bundle;
}

namespace clikora::ui {

// The application's icon at a square size: the bundle's "AppIcon" image, or without one the
// mouse symbol on a pale accent-coloured rounded square. The sidebar's footer and the About
// page show it.
class AppIconView final : public QWidget {
public:
    AppIconView(const platform::Bundle& bundle, int size, QWidget* parent = nullptr);

    bool showsBundledIcon() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
    QPixmap fallbackSymbol_;
};

}  // namespace clikora::ui
