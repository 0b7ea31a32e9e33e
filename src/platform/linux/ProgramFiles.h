#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace clikora::platform::linux {

// Where the program's files are, found from either executable. In a build folder the launcher
// `clikora`, the window program `clikora-window`, the BlueZ module and the "resources" folder sit
// side by side. Installed under a prefix: <prefix>/bin/clikora, the window program and the module
// in <prefix>/libexec/clikora, the resources in <prefix>/share/clikora.
struct ProgramFiles {
    // What users start, and what the autostart entry names.
    std::filesystem::path launcher;
    // The program with the window, which the launcher hands windowed starts to.
    std::filesystem::path windowProgram;
    // What reaches BlueZ over D-Bus, loaded when Bluetooth is first used.
    std::filesystem::path bluezModule;
    std::filesystem::path resources;
    // The script that puts the udev rules where udev reads them and applies them, run as root.
    // Installed, in <prefix>/libexec/clikora beside the window program. A build folder holds no
    // scripts: the checkout's scripts folder, two levels up where the presets build
    // (<checkout>/build/<preset>). Empty when the script is not there.
    std::filesystem::path udevRulesInstaller;

    static constexpr const char* launcherName = "clikora";
    static constexpr const char* windowProgramName = "clikora-window";
    static constexpr const char* bluezModuleName = "clikora-bluez.so";
    static constexpr const char* udevRulesInstallerName = "install-udev-rules.sh";

    // What grants the input permission, to type in a shell in any folder: sudo and the
    // installer's absolute path, quoted where needed; absent without an installer.
    std::optional<std::string> grantAccessCommand() const;

    // Around `executable` (either program): a build folder when a "resources" folder sits beside
    // it, otherwise the installed layout.
    static ProgramFiles around(const std::filesystem::path& executable);
    // Around the running executable, as the kernel reports it.
    static ProgramFiles current();
};

}  // namespace clikora::platform::linux
