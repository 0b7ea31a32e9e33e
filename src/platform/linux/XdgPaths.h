#pragma once

#include <filesystem>
#include <string>

// Where the user's configuration and runtime files live, by the XDG base-directory rules.
namespace clikora::platform::linux {

// $XDG_CONFIG_HOME when it is absolute, else ~/.config, the home folder being $HOME or, where that
// is unset, the user's own from the account database (else ./.config without either).
std::filesystem::path configHome();

// $XDG_RUNTIME_DIR when it is absolute; empty when the session has none.
std::filesystem::path runtimeDirectory();

// A path as the user reads it in a message: "~/..." under the home folder, so a log or a report
// does not carry the user's name; any other path unchanged.
std::string homeRelative(const std::filesystem::path& path);

// A name in the abstract socket namespace (no file, gone with its socket) for `label`, of this
// user and `path`: "<label>/<uid>/<hash of the path>". Every session of the user on this machine
// (desktop, su, ssh, cron) finds it, without a folder it can write.
std::string userAbstractName(const std::string& label, const std::filesystem::path& path);

}  // namespace clikora::platform::linux
