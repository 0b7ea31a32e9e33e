#include "platform/linux/InstanceChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/linux/SingleInstanceLock.h"
#include "platform/linux/XdgPaths.h"

namespace fs = std::filesystem;

namespace clikora::platform::linux {

namespace {

struct Address {
    sockaddr_un socket{};
    socklen_t length = 0;
};

// "@name" is a name in the abstract namespace, anything else a file.
bool isAbstract(const fs::path& path) {
    return path.native().starts_with('@');
}

std::optional<Address> socketAddress(const fs::path& path) {
    Address address;
    address.socket.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof(address.socket.sun_path)) return std::nullopt;
    std::memcpy(address.socket.sun_path, text.c_str(), text.size() + 1);
    if (isAbstract(path)) {
        address.socket.sun_path[0] = '\0';
        address.length = socklen_t(offsetof(sockaddr_un, sun_path) + text.size());
    } else {
        address.length = sizeof address.socket;
    }
    return address;
}

}  // namespace

fs::path InstanceChannel::defaultPath(const std::string& name) {
    // A socket belongs in the runtime folder (local, cleared at logout); only a session without
    // one puts it beside the lock.
    fs::path folder = runtimeDirectory();
    if (folder.empty()) folder = SingleInstanceLock::defaultPath(name).parent_path();
    return folder / (name + ".socket");
}

fs::path InstanceChannel::fallbackPath(const std::string& name) {
    return "@" + userAbstractName(name + ".socket", SingleInstanceLock::defaultPath(name));
}

InstanceChannel::InstanceChannel(const fs::path& path) : path_(path), failure_(listen()) {}

std::optional<std::string> InstanceChannel::listen() {
    const auto fail = [&](const std::string& reason) {
        return "Could not listen at " + homeRelative(path_) + ": " + reason;
    };
    const auto address = socketAddress(path_);
    if (!address) return fail("the path is too long for a socket");
    const bool abstract = isAbstract(path_);
    struct stat existing {};
    if (!abstract && ::lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return fail("another kind of file is there");
        ::unlink(path_.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::strerror(errno));
    const int on = 1;
    // The sender's credentials come with each datagram.
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address->socket), address->length) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(std::strerror(error));
    }
    if (abstract) {
        fd_ = fd;
        return std::nullopt;
    }
    struct stat bound {};
    if (::chmod(path_.c_str(), 0600) != 0 || ::lstat(path_.c_str(), &bound) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path_.c_str());
        return fail(std::strerror(error));
    }
    fd_ = fd;
    inode_ = bound.st_ino;
    return std::nullopt;
}

InstanceChannel::~InstanceChannel() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (isAbstract(path_)) return;
    // Only our own socket: a later run may have replaced it already.
    struct stat current {};
    if (::lstat(path_.c_str(), &current) == 0 && current.st_ino == inode_) ::unlink(path_.c_str());
}

std::size_t InstanceChannel::receiveShowRequests() {
    std::size_t requests = 0;
    for (std::size_t i = 0; i < maxDatagramsPerRead && fd_ >= 0; ++i) {
        std::array<char, 16> buffer{};
        iovec part{buffer.data(), buffer.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t length = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (length < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more waits
        }
        if (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) continue;
        const ucred* sender = nullptr;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
                header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(header));
            }
        }
        if (!sender || sender->uid != ::geteuid()) continue;
        if (std::string_view(buffer.data(), std::size_t(length)) == showCommand) ++requests;
    }
    return requests;
}

bool InstanceChannel::askToShow(const fs::path& path) {
    const auto address = socketAddress(path);
    if (!address) return false;
    struct stat info {};
    // Only a socket of this user: the command goes nowhere else. A name has no owner to check;
    // the command is harmless wherever it goes.
    if (!isAbstract(path) && (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
                              info.st_uid != ::geteuid())) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const ssize_t sent =
        ::sendto(fd, showCommand.data(), showCommand.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address->socket), address->length);
    ::close(fd);
    return sent == ssize_t(showCommand.size());
}

}  // namespace clikora::platform::linux
