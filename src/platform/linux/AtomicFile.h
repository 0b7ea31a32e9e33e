#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace clikora::platform::linux {

// Replaces `path` with `contents` so that a crash leaves the old file or the new one, never a
// torn one: a temporary file beside it, fsync, rename, fsync of the folder. Creates missing
// folders. Answers none on success, else a readable reason. `beforeReplace` runs after the
// temporary file is durable and before it replaces the old one (tests simulate a crash there).
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               const std::string& contents, mode_t mode,
                                               const std::function<void()>& beforeReplace = {});

}  // namespace clikora::platform::linux
