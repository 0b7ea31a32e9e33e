#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace clikora {

// The whole content of a regular file no larger than `maxBytes`; none for anything else (a
// missing file, a directory, a device, a read error, a file that is or grows too large).
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace clikora
