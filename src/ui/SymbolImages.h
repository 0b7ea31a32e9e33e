#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "ui/TemplateImage.h"

namespace clikora::ui {

// The bundled icon set that stands in for the system's symbols: one SVG file per symbol name in
// a folder of the resources. A name with no file gives no image, as callers expect of a symbol
// the system lacks. Names may come from stored settings (a profile's icon), so a name is only
// ever looked up among the files found, never made into a path.
class SymbolImages {
public:
    static constexpr double naturalPointSize = 16;

    explicit SymbolImages(const std::filesystem::path& folder);

    // The symbol drawn at `pointSize` points (its height; the width follows the drawing's
    // aspect), as a template image; a null image for an unknown name.
    TemplateImage image(std::string_view name, double pointSize = naturalPointSize,
                        double devicePixelRatio = 1.0) const;
    bool contains(std::string_view name) const;

private:
    std::map<std::string, std::filesystem::path, std::less<>> files_;
};

}  // namespace clikora::ui
