#include "platform/linux/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/XdgPaths.h"

namespace fs = std::filesystem;

namespace clikora::platform::linux {

fs::path SingleInstanceLock::defaultPath(const std::string& name) {
    // Beside the settings file, whatever the session: a start from su, ssh or cron has no
    // runtime folder but writes the same file, and must find the same lock.
    return configHome() / (name + ".lock");
}

SingleInstanceLock::SingleInstanceLock(const fs::path& file) : failure_(lock(file)) {}

std::optional<std::string> SingleInstanceLock::lock(const fs::path& file) {
    const auto fail = [&](const std::string& what, const std::string& reason) {
        return what + " " + homeRelative(file) + ": " + reason;
    };
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return fail("Could not create the folder of", error.message());

    // Non-blocking and without following a link: whatever sits at the path, opening it cannot
    // hang or lead elsewhere.
    const int fd =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return fail("Could not open", std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("Could not lock", "not a regular file");
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK) {
            heldElsewhere_ = true;
            return std::nullopt;
        }
        return fail("Could not lock", std::strerror(lockError));
    }
    fd_ = fd;
    return std::nullopt;
}

SingleInstanceLock::~SingleInstanceLock() {
    // The file stays: removing it could let a third process lock a new file while a second one
    // holds the old, unlinked one.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace clikora::platform::linux
