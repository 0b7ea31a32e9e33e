#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace clikora::platform::linux {

// Replaces `path` with `contents` so that a crash or a power cut leaves the old file or the new
// one, never a torn one: a temporary file of its own beside it (so two writers never share
// one), fsync of the file and of the folder, rename, fsync of the folder again. A symbolic
// link at `path` is kept: the file it points at is replaced. Creates missing folders. Answers
// none on success, else a readable reason. `beforeReplace` runs after the temporary file is
// durable and before it replaces the old one (tests simulate a crash there).
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               const std::string& contents, mode_t mode,
                                               const std::function<void()>& beforeReplace = {});

// Removes the temporary files that writes to `path` left when the process was killed mid-way:
// only regular files beside where the writes land, named as the writer names them. Only for a
// process that alone writes `path` (it holds the program's single-instance lock), since another
// writer's temporary in flight looks the same. Answers how many it removed.
std::size_t removeStaleTemporaries(const std::filesystem::path& path);

// Where a write to `path` lands: `path` itself, or the file its chain of symbolic links names
// (which need not exist yet). None for a chain that loops or is too long.
std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path);

}  // namespace clikora::platform::linux
