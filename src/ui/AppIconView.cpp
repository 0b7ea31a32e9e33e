#include "ui/AppIconView.h"

#include <QPainter>
#include <QPainterPath>
#include <filesystem>

#include "platform/Bundle.h"
#include "ui/SymbolImages.h"

namespace clikora::ui {

namespace {

constexpr double cornerRadius = 12;
constexpr int fallbackSymbolSize = 30;

QPixmap bundledIcon(const platform::Bundle& bundle, int size) {
    for (const char* name : {"AppIcon.svg", "AppIcon.png"}) {
        const auto path = bundle.resourcesPath() / "icons" / name;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        QPixmap image(QString::fromStdString(path.string()));
        if (!image.isNull()) {
            return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    return {};
}

}  // namespace

AppIconView::AppIconView(const platform::Bundle& bundle, int size, QWidget* parent)
    : QWidget(parent), image_(bundledIcon(bundle, size)) {
    setObjectName("appIcon");
    setFixedSize(size, size);
    if (image_.isNull()) {
        fallbackSymbol_ = QPixmap::fromImage(SymbolLibrary::shared()
                                                 .symbols()
                                                 .image("computermouse", fallbackSymbolSize, 2.0)
                                                 .image);
    }
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    if (!image_.isNull()) {
        const QPoint origin((width() - image_.width()) / 2, (height() - image_.height()) / 2);
        painter.drawPixmap(origin, image_);
        return;
    }
    QColor pale = palette().color(QPalette::Highlight);
    pale.setAlphaF(0.12);
    painter.fillRect(rect(), pale);
    if (fallbackSymbol_.isNull()) return;
    // A template symbol takes the accent colour.
    QPixmap tinted(fallbackSymbol_.size());
    tinted.setDevicePixelRatio(fallbackSymbol_.devicePixelRatio());
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawPixmap(0, 0, fallbackSymbol_);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), palette().color(QPalette::Highlight));
    }
    const QSizeF drawn = QSizeF(tinted.size()) / tinted.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                       tinted);
}

}  // namespace clikora::ui
