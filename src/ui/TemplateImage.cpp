#include "ui/TemplateImage.h"

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <cmath>

namespace clikora::ui {

TemplateImage resized(const TemplateImage& source, QSizeF size) {
    const qreal ratio = source.image.isNull() ? 1.0 : source.image.devicePixelRatio();
    const int width = std::max(0, int(std::ceil(size.width() * ratio)));
    const int height = std::max(0, int(std::ceil(size.height() * ratio)));
    TemplateImage result;
    result.isTemplate = source.isTemplate;
    result.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.image.isNull()) return result;
    result.image.setDevicePixelRatio(ratio);
    result.image.fill(Qt::transparent);
    if (!source.image.isNull()) {
        QPainter painter(&result.image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.drawImage(QRectF(QPointF(0, 0), size), source.image,
                          QRectF(QPointF(0, 0), QSizeF(source.image.size())));
    }
    return result;
}

QIcon toIcon(const TemplateImage& image, const QPalette& palette) {
    if (image.isNull()) return {};
    if (!image.isTemplate) return QIcon(QPixmap::fromImage(image.image));
    QImage tinted = image.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()),
                     palette.color(QPalette::WindowText));
    painter.end();
    return QIcon(QPixmap::fromImage(tinted));
}

}  // namespace clikora::ui
