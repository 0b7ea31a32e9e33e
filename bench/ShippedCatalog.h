#pragma once

// The catalog the application ships, read from the source tree's resources; a benchmark
// program that includes this is given CLIKORA_RESOURCES by bench/CMakeLists.txt.

#include <cstdlib>
#include <filesystem>

#include "devices/DeviceCatalog.h"
#include "support/BoundedFile.h"

namespace clikora::bench {

inline const DeviceCatalog& shippedCatalog() {
    static const DeviceCatalog catalog = [] {
        auto text = readBoundedFile(std::filesystem::path(CLIKORA_RESOURCES) / "DeviceCatalog.json",
                                    DeviceCatalog::kMaxDocumentBytes);
        auto loaded = text ? DeviceCatalog::load(*text) : std::nullopt;
        if (!loaded || loaded->quirks.empty()) std::abort();
        return *loaded;
    }();
    return catalog;
}

}  // namespace clikora::bench
