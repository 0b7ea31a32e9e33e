#include "ui/SymbolImages.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace clikora::ui {

namespace {
// Icon files are a few kilobytes; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxIconFileBytes = 64 * 1024;
// A folder of the resources holds a few dozen drawings; more is not our folder.
constexpr std::size_t kMaxIconFiles = 512;
// The drawn pictures are few (names by sizes by colours); a bound keeps odd callers from growing
// the caches without end.
constexpr std::size_t kMaxCachedPictures = 4096;

QByteArray readDrawing(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(qint64(kMaxIconFileBytes));
}

template <class Map>
void bound(Map& cache) {
    if (cache.size() >= kMaxCachedPictures) cache.clear();
}
}  // namespace

SymbolImages::SymbolImages(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (drawings_.size() >= kMaxIconFiles) break;
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || entry.path().extension() != ".svg") continue;
        if (entry.file_size(entryError) > kMaxIconFileBytes || entryError) continue;
        QByteArray drawing = readDrawing(entry.path());
        if (!drawing.isEmpty()) drawings_.emplace(entry.path().stem().string(), drawing);
    }
}

SymbolImages::~SymbolImages() = default;

bool SymbolImages::contains(std::string_view name) const {
    return drawings_.find(name) != drawings_.end();
}

std::vector<std::string> SymbolImages::names() const {
    std::vector<std::string> result;
    for (const auto& [name, drawing] : drawings_) result.push_back(name);
    return result;
}

TemplateImage SymbolImages::image(std::string_view name, double pointSize,
                                  double devicePixelRatio) const {
    const auto found = drawings_.find(name);
    if (found == drawings_.end() || !(pointSize > 0) || !(devicePixelRatio > 0)) return {};
    const ImageKey key(found->first, pointSize, devicePixelRatio);
    if (const auto cached = images_.find(key); cached != images_.end()) return cached->second;

    TemplateImage result;
    QSvgRenderer renderer(found->second);
    const QSizeF drawing = renderer.isValid() ? renderer.defaultSize() : QSizeF();
    if (!drawing.isEmpty()) {
        const QSizeF points(pointSize * drawing.width() / drawing.height(), pointSize);
        result.isTemplate = true;
        result.image = QImage(int(std::ceil(points.width() * devicePixelRatio)),
                              int(std::ceil(points.height() * devicePixelRatio)),
                              QImage::Format_ARGB32_Premultiplied);
        if (!result.image.isNull()) {
            result.image.setDevicePixelRatio(devicePixelRatio);
            result.image.fill(Qt::transparent);
            QPainter painter(&result.image);
            renderer.render(&painter, QRectF(QPointF(0, 0), points));
        }
    }
    bound(images_);
    images_.emplace(key, result);
    return result;
}

QPixmap SymbolImages::tinted(std::string_view name, double pointSize, double devicePixelRatio,
                             const QColor& color) const {
    const auto found = drawings_.find(name);
    if (found == drawings_.end()) return {};
    const TintKey key(found->first, pointSize, devicePixelRatio, color.rgba());
    if (const auto cached = tints_.find(key); cached != tints_.end()) return cached->second;
    const TemplateImage shape = image(name, pointSize, devicePixelRatio);
    QPixmap result;
    if (!shape.isNull()) result = QPixmap::fromImage(tintedImage(shape.image, color));
    bound(tints_);
    tints_.emplace(key, result);
    return result;
}

const SymbolImages& SymbolImages::of(const std::filesystem::path& folder) {
    static std::map<std::filesystem::path, std::unique_ptr<SymbolImages>> all;
    const std::filesystem::path key = folder.lexically_normal();
    auto found = all.find(key);
    if (found == all.end()) found = all.emplace(key, std::make_unique<SymbolImages>(key)).first;
    return *found->second;
}

SymbolLibrary::SymbolLibrary(const std::filesystem::path& resources)
    : symbols_(SymbolImages::of(resources / "icons" / "symbols")),
      assets_(SymbolImages::of(resources / "icons" / "assets")) {}

namespace {
std::unique_ptr<SymbolLibrary>& sharedLibrary() {
    static std::unique_ptr<SymbolLibrary> shared;
    return shared;
}
}  // namespace

const SymbolLibrary& SymbolLibrary::shared() {
    if (!sharedLibrary()) {
        // No folder named yet: a library of no pictures.
        static const SymbolImages nothing{std::filesystem::path()};
        static const SymbolLibrary none(nothing, nothing);
        return none;
    }
    return *sharedLibrary();
}

void SymbolLibrary::use(const std::filesystem::path& resources) {
    sharedLibrary() = std::make_unique<SymbolLibrary>(resources);
}

}  // namespace clikora::ui
