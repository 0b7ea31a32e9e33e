#include "ui/SymbolImages.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace clikora::ui {

namespace {
// Icon files are a few kilobytes; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxIconFileBytes = 64 * 1024;
}  // namespace

SymbolImages::SymbolImages(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || entry.path().extension() != ".svg") continue;
        if (entry.file_size(entryError) > kMaxIconFileBytes || entryError) continue;
        files_.emplace(entry.path().stem().string(), entry.path());
    }
}

bool SymbolImages::contains(std::string_view name) const {
    return files_.find(name) != files_.end();
}

TemplateImage SymbolImages::image(std::string_view name, double pointSize,
                                  double devicePixelRatio) const {
    const auto found = files_.find(name);
    if (found == files_.end() || !(pointSize > 0) || !(devicePixelRatio > 0)) return {};
    QFile file(QString::fromStdString(found->second.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QSvgRenderer renderer(file.read(qint64(kMaxIconFileBytes)));
    if (!renderer.isValid()) return {};
    const QSizeF drawing = renderer.defaultSize();
    if (drawing.isEmpty()) return {};
    const QSizeF points(pointSize * drawing.width() / drawing.height(), pointSize);
    TemplateImage result;
    result.isTemplate = true;
    result.image = QImage(int(std::ceil(points.width() * devicePixelRatio)),
                          int(std::ceil(points.height() * devicePixelRatio)),
                          QImage::Format_ARGB32_Premultiplied);
    result.image.setDevicePixelRatio(devicePixelRatio);
    result.image.fill(Qt::transparent);
    QPainter painter(&result.image);
    renderer.render(&painter, QRectF(QPointF(0, 0), points));
    return result;
}

}  // namespace clikora::ui
