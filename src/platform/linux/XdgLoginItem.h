#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/LoginItem.h"

namespace clikora::platform::linux {

// The login item as an XDG autostart entry: "<autostart folder>/<bundle identifier>.desktop",
// which desktop sessions start at login. Enabled while the entry exists, is not hidden or
// switched off, and starts this program: an entry left by a copy that moved, or edited to start
// something else, is not this program's login item, and registering rewrites it.
class XdgLoginItem final : public LoginItem {
public:
    XdgLoginItem(std::filesystem::path autostartFolder, std::string bundleIdentifier,
                 std::string displayName, std::filesystem::path executable);

    // $XDG_CONFIG_HOME/autostart when that is absolute, else ~/.config/autostart.
    static std::filesystem::path defaultAutostartFolder();

    bool isAvailable() const override { return true; }
    Status status() const override;
    std::optional<ServiceError> registerItem() override;
    std::optional<ServiceError> unregisterItem() override;

    const std::filesystem::path& entryPath() const { return entry_; }

    // The entry's text, or none when the executable's path cannot be written into an Exec line.
    static std::optional<std::string> desktopEntry(const std::string& displayName,
                                                   const std::filesystem::path& executable);
    // The program an entry's text starts at login: none when it is hidden or switched off or has
    // no program.
    static std::optional<std::filesystem::path> startedProgram(std::string_view entry);

private:
    std::filesystem::path entry_;
    std::string displayName_;
    std::filesystem::path executable_;
};

}  // namespace clikora::platform::linux
