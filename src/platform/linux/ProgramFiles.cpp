#include "platform/linux/ProgramFiles.h"

namespace clikora::platform::linux {

namespace fs = std::filesystem;

namespace {

fs::path ifScript(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) ? path : fs::path();
}

// One shell word, quoted only where the text needs it.
std::string shellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789/._-+,:@%=") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

ProgramFiles ProgramFiles::around(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    std::error_code error;
    if (fs::is_directory(folder / "resources", error)) {
        return {folder / launcherName, folder / windowProgramName, folder / bluezModuleName,
                folder / "resources",
                ifScript(folder.parent_path().parent_path() / "scripts" / udevRulesInstallerName)};
    }
    // The window program is two levels below the prefix (libexec/clikora), the launcher one (bin).
    const fs::path prefix = executable.filename() == windowProgramName
                                ? folder.parent_path().parent_path()
                                : folder.parent_path();
    const fs::path helpers = prefix / "libexec" / "clikora";
    return {prefix / "bin" / launcherName, helpers / windowProgramName, helpers / bluezModuleName,
            prefix / "share" / "clikora", ifScript(helpers / udevRulesInstallerName)};
}

std::optional<std::string> ProgramFiles::grantAccessCommand() const {
    if (udevRulesInstaller.empty()) return std::nullopt;
    return "sudo " + shellWord(udevRulesInstaller.string());
}

ProgramFiles ProgramFiles::current() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return around(error ? fs::current_path() / launcherName : executable);
}

}  // namespace clikora::platform::linux
