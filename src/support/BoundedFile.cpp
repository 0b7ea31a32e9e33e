#include "support/BoundedFile.h"

#include <fstream>

namespace clikora {

std::optional<std::string> readBoundedFile(const std::filesystem::path& path,
                                           std::size_t maxBytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte beyond the size, so that a file that grew since is refused too.
    std::string content(static_cast<std::size_t>(size) + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) return std::nullopt;
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > size) return std::nullopt;
    content.resize(got);
    return content;
}

}  // namespace clikora
