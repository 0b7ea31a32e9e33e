#pragma once

#include <filesystem>
#include <string>

// Where the user's configuration and runtime files live, by the XDG base-directory rules.
namespace clikora::platform::linux {

// $XDG_CONFIG_HOME when it is absolute, else ~/.config (else ./.config without a home).
std::filesystem::path configHome();

// $XDG_RUNTIME_DIR when it is absolute; empty when the session has none.
std::filesystem::path runtimeDirectory();

// A path as the user reads it in a message: "~/..." under the home folder, so a log or a report
// does not carry the user's name; any other path unchanged.
std::string homeRelative(const std::filesystem::path& path);

}  // namespace clikora::platform::linux
