#include "platform/linux/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/linux/XdgPaths.h"

namespace fs = std::filesystem;

namespace clikora::platform::linux {

namespace {

// The folder cannot be written, as opposed to something odd sitting at the path.
bool isUnwritable(int error) {
    return error == EROFS || error == EACCES || error == EPERM || error == ENOENT;
}

}  // namespace

fs::path SingleInstanceLock::defaultPath(const std::string& name) {
    // Beside the settings file, whatever the session: a start from su, ssh or cron has no
    // runtime folder but writes the same file, and must find the same lock.
    return configHome() / (name + ".lock");
}

SingleInstanceLock::SingleInstanceLock(const fs::path& file) : failure_(lock(file)) {}

std::optional<std::string> SingleInstanceLock::lock(const fs::path& file) {
    const auto describe = [&](const std::string& what, const std::string& reason) {
        return what + " " + homeRelative(file) + ": " + reason;
    };
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error && !isUnwritable(error.value())) {
        return describe("Could not create the folder of", error.message());
    }
    // Where nothing can be saved beside the lock, the holder says so.
    const auto folderProblem = [&]() -> std::optional<std::string> {
        const std::string folder = homeRelative(file.parent_path());
        if (error) return "Could not create " + folder + ": " + error.message();
        if (::faccessat(AT_FDCWD, file.parent_path().c_str(), W_OK, AT_EACCESS) != 0 &&
            isUnwritable(errno)) {
            return "Could not write in " + folder + ": " + std::strerror(errno);
        }
        return std::nullopt;
    };

    // Non-blocking and without following a link: whatever sits at the path, opening it cannot
    // hang or lead elsewhere.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = -1;
    int openError = 0;
    if (!error) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | flags, 0600);
        openError = errno;
    }
    if (fd < 0 && (error || isUnwritable(openError))) {
        // A lock made while it could still be written is locked as it is: a lock needs no
        // write access.
        fd = ::open(file.c_str(), O_RDONLY | flags);
        openError = errno;
        if (fd < 0 && (openError == ENOENT || openError == EACCES)) {
            auto failure = lockName(file);
            if (isHeld()) folderProblem_ = folderProblem();
            return failure;
        }
    }
    if (fd < 0) return describe("Could not open", std::strerror(openError));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return describe("Could not lock", "not a regular file");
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
        return describe("Could not lock", std::strerror(lockError));
    }
    fd_ = fd;
    folderProblem_ = folderProblem();
    return std::nullopt;
}

std::optional<std::string> SingleInstanceLock::lockName(const fs::path& file) {
    const std::string name = userAbstractName(file.filename().string(), file);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof address.sun_path) return "The lock's name is too long";
    // A leading zero byte: a name, not a file.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "Could not lock @" + name + ": " + std::strerror(errno);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE) {
            heldElsewhere_ = true;
            return std::nullopt;
        }
        return "Could not lock @" + name + ": " + std::strerror(error);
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
