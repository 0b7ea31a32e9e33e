#include "platform/linux/AtomicFile.h"

#include "platform/linux/XdgPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace clikora::platform::linux {

namespace fs = std::filesystem;

namespace {

// What mkostemp puts in place of the X's.
constexpr std::string_view kTemporarySuffix = ".tmp-XXXXXX";

bool isTemporaryOf(std::string_view name, std::string_view file) {
    const std::size_t stem = kTemporarySuffix.size() - 6;
    if (name.size() != file.size() + kTemporarySuffix.size() ||
        name.substr(0, file.size()) != file ||
        name.substr(file.size(), stem) != kTemporarySuffix.substr(0, stem)) {
        return false;
    }
    for (const char c : name.substr(file.size() + stem)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& contents) {
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

std::string reason(const char* what, const fs::path& path, int error) {
    return std::string(what) + " " + homeRelative(path) + ": " + std::strerror(error);
}

bool syncFolder(const fs::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    // Some file systems cannot sync a folder (EINVAL); they give no stronger promise to wait for.
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    ::close(dir);
    return synced;
}

}  // namespace

std::optional<fs::path> resolveLinks(const fs::path& path) {
    // The kernel's own bound on links followed in one lookup.
    constexpr int kMaxLinks = 40;
    fs::path current = path;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error) return std::nullopt;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return std::nullopt;
}

std::size_t removeStaleTemporaries(const fs::path& path) {
    const auto target = resolveLinks(path);
    if (!target || !target->has_filename()) return 0;
    const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
    const std::string file = target->filename().string();
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (!isTemporaryOf(entry.filename().string(), file)) continue;
        struct stat status {};
        // Asked of the entry itself: a link or a folder with such a name is not ours.
        if (::lstat(entry.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (::unlink(entry.c_str()) == 0) ++removed;
    }
    return removed;
}

std::optional<std::string> writeFileAtomically(const fs::path& path, const std::string& contents,
                                               mode_t mode,
                                               const std::function<void()>& beforeReplace) {
    // Dotfile managers link the file from elsewhere; replacing the link would cut it off.
    const auto target = resolveLinks(path);
    if (!target) return reason("Could not follow the links of", path, ELOOP);
    const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "Could not create " + homeRelative(folder) + ": " + error.message();

    std::string temporary = target->string() + std::string(kTemporarySuffix);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return reason("Could not create a temporary file for", *target, errno);
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    // The temporary's own entry in the folder must be durable before it can replace anything.
    if (!written || !syncFolder(folder)) {
        const int failure = written ? errno : writeError;
        ::unlink(temporary.c_str());
        return reason("Could not write", temporary, failure);
    }
    if (beforeReplace) beforeReplace();
    if (::rename(temporary.c_str(), target->c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return reason("Could not replace", *target, renameError);
    }
    if (!syncFolder(folder)) return reason("Could not sync the folder of", *target, errno);
    return std::nullopt;
}

}  // namespace clikora::platform::linux
