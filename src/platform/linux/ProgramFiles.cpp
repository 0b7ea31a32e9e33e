#include "platform/linux/ProgramFiles.h"

namespace clikora::platform::linux {

namespace fs = std::filesystem;

ProgramFiles ProgramFiles::around(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    std::error_code error;
    if (fs::is_directory(folder / "resources", error)) {
        return {folder / launcherName, folder / windowProgramName, folder / bluezModuleName,
                folder / "resources"};
    }
    // The window program is two levels below the prefix (libexec/clikora), the launcher one (bin).
    const fs::path prefix = executable.filename() == windowProgramName
                                ? folder.parent_path().parent_path()
                                : folder.parent_path();
    const fs::path helpers = prefix / "libexec" / "clikora";
    return {prefix / "bin" / launcherName, helpers / windowProgramName, helpers / bluezModuleName,
            prefix / "share" / "clikora"};
}

ProgramFiles ProgramFiles::current() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return around(error ? fs::current_path() / launcherName : executable);
}

}  // namespace clikora::platform::linux
