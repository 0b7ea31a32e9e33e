#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>

class QPainter;
class QPalette;

namespace clikora::ui {

// An image with its size in points and the template flag: a template image is a shape whose
// colour comes from where it is shown (the palette's text colour), as menu and tray icons are.
struct TemplateImage {
    QImage image;
    bool isTemplate = false;

    // The size in points (the pixels over the device pixel ratio).
    QSizeF size() const { return image.deviceIndependentSize(); }
    bool isNull() const { return image.isNull(); }
};

// Draws the whole image anew at `size` points, stretched to fill it (no aspect kept, nothing
// centred), with smooth interpolation; keeps the template flag. The source is unchanged.
TemplateImage resized(const TemplateImage& source, QSizeF size);

// The image as an icon: a template image tinted with the palette's window-text colour.
QIcon toIcon(const TemplateImage& image, const QPalette& palette);
// The image as an icon whose template is tinted when it is drawn, in the application palette's
// colour for the icon's mode, so that it follows a change of theme.
QIcon toIcon(const TemplateImage& image);

// The shape filled with `color` where it is opaque; clear parts (a letter cut out of a disc)
// stay clear.
QImage tintedImage(const QImage& shape, const QColor& color);
// Draws `pixmap` centred in `rect`, at the pixmap's own size in points.
void drawCentred(QPainter* painter, const QRect& rect, const QPixmap& pixmap);

// The colour a template icon takes in `mode` under the application palette: button text, the
// disabled text, or the highlighted text of a chosen menu row.
QColor templateColor(QIcon::Mode mode);

}  // namespace clikora::ui
