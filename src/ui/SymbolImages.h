#pragma once

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ui/TemplateImage.h"

namespace clikora::ui {

// The bundled icon set that stands in for the system's symbols: one SVG file per symbol name in
// a folder of the resources. A name with no file gives no image, as callers expect of a symbol
// the system lacks. Names may come from stored settings (a profile's icon), so a name is only
// ever looked up among the files found, never made into a path. The drawings are read once and
// each size, pixel ratio and colour is drawn once: every tray row and page asks for the same
// few pictures.
class SymbolImages {
public:
    static constexpr double naturalPointSize = 16;

    explicit SymbolImages(const std::filesystem::path& folder);
    ~SymbolImages();
    SymbolImages(const SymbolImages&) = delete;
    SymbolImages& operator=(const SymbolImages&) = delete;

    // The symbol drawn at `pointSize` points (its height; the width follows the drawing's
    // aspect), as a template image; a null image for an unknown name.
    TemplateImage image(std::string_view name, double pointSize = naturalPointSize,
                        double devicePixelRatio = 1.0) const;
    // The same, filled with `color` where the drawing is opaque; transparent parts (a letter cut
    // out of a disc) stay transparent.
    QPixmap tinted(std::string_view name, double pointSize, double devicePixelRatio,
                   const QColor& color) const;
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;

    // The one set of a folder in this process, read on first use; main thread only.
    static const SymbolImages& of(const std::filesystem::path& folder);

private:
    using ImageKey = std::tuple<std::string, double, double>;
    using TintKey = std::tuple<std::string, double, double, QRgb>;

    std::map<std::string, QByteArray, std::less<>> drawings_;
    mutable std::map<ImageKey, TemplateImage> images_;
    mutable std::map<TintKey, QPixmap> tints_;
};

// The pictures of one resources folder: its symbols and its assets (the profiles' brand marks),
// loaded once per process however many windows, menus and tray rows ask for them.
class SymbolLibrary {
public:
    explicit SymbolLibrary(const std::filesystem::path& resources);

    const SymbolImages& symbols() const { return symbols_; }
    const SymbolImages& assets() const { return assets_; }

    // The library the window's pages draw from; an empty one until `use` names a folder.
    static const SymbolLibrary& shared();
    static void use(const std::filesystem::path& resources);

private:
    SymbolLibrary(const SymbolImages& symbols, const SymbolImages& assets)
        : symbols_(symbols), assets_(assets) {}

    const SymbolImages& symbols_;
    const SymbolImages& assets_;
};

}  // namespace clikora::ui
