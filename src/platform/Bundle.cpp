#include "platform/Bundle.h"

namespace clikora::platform {

std::optional<std::filesystem::path> Bundle::resourcePath(std::string_view name,
                                                          std::string_view type) const {
    std::filesystem::path path = resourcesPath() / (std::string(name) + "." + std::string(type));
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
    return std::nullopt;
}

}  // namespace clikora::platform
