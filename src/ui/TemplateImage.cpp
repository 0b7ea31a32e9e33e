#include "ui/TemplateImage.h"

#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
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

QImage tintedImage(const QImage& shape, const QColor& color) {
    QImage result = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), result.deviceIndependentSize()), color);
    painter.end();
    return result;
}

void drawCentred(QPainter* painter, const QRect& rect, const QPixmap& pixmap) {
    if (pixmap.isNull()) return;
    const QSizeF shown = pixmap.deviceIndependentSize();
    painter->drawPixmap(QPointF(rect.x() + (rect.width() - shown.width()) / 2,
                                rect.y() + (rect.height() - shown.height()) / 2),
                        pixmap);
}

namespace {

// A template picture that takes its colour when drawn, one tint per colour kept.
class TemplateIconEngine final : public QIconEngine {
public:
    explicit TemplateIconEngine(QImage shape) : shape_(std::move(shape)) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return shape_.deviceIndependentSize().scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const QColor color = templateColor(mode);
        if (color.rgba() != tintedColor_ || tinted_.isNull()) {
            tinted_ = QPixmap::fromImage(tintedImage(shape_, color));
            tintedColor_ = color.rgba();
        }
        const QSize fitted =
            QSizeF(shape_.size()).scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
        QPixmap result = fitted == tinted_.size() ? tinted_
                                                  : tinted_.scaled(fitted, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation);
        result.setDevicePixelRatio(scale > 0 ? scale : 1.0);
        return result;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        drawCentred(painter, rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {shape_.size()}; }
    QIconEngine* clone() const override { return new TemplateIconEngine(shape_); }
    QString key() const override { return QStringLiteral("clikora-template"); }
    bool isNull() override { return shape_.isNull(); }

private:
    QImage shape_;
    QPixmap tinted_;
    QRgb tintedColor_ = 0;
};
}  // namespace

QColor templateColor(QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::ButtonText);
        case QIcon::Selected:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case QIcon::Normal:
        case QIcon::Active:
            break;
    }
    return palette.color(QPalette::Active, QPalette::ButtonText);
}

QIcon toIcon(const TemplateImage& image, const QPalette& palette) {
    if (image.isNull()) return {};
    if (!image.isTemplate) return QIcon(QPixmap::fromImage(image.image));
    return QIcon(QPixmap::fromImage(tintedImage(image.image, palette.color(QPalette::WindowText))));
}

QIcon toIcon(const TemplateImage& image) {
    if (image.isNull()) return {};
    if (!image.isTemplate) return QIcon(QPixmap::fromImage(image.image));
    return QIcon(new TemplateIconEngine(image.image));
}

}  // namespace clikora::ui
