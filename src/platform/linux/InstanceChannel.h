#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clikora::platform::linux {

// How a second start of the program asks the running one to show its window: a datagram socket
// in the user's runtime folder, readable and writable by the user alone (or, where no socket file
// can be made, bound to a name). Only the one short command
// is understood, and only from a process of the same user; anything else is dropped unread.
class InstanceChannel {
public:
    static constexpr std::string_view showCommand = "show";
    // Datagrams read per call, so that a flood cannot hold the main loop.
    static constexpr std::size_t maxDatagramsPerRead = 8;

    // $XDG_RUNTIME_DIR/<name>.socket, or beside the lock where the session has no runtime folder.
    static std::filesystem::path defaultPath(const std::string& name);
    // Where no socket file can be made there (a read-only folder): a name of this user's in the
    // abstract namespace, written "@...", which needs no folder.
    static std::filesystem::path fallbackPath(const std::string& name);

    // For the running program, which holds the single-instance lock: a socket left by an earlier
    // run is replaced (only a socket; any other file there makes this fail).
    explicit InstanceChannel(const std::filesystem::path& path);
    // Removes the socket file.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    bool isListening() const { return fd_ >= 0; }
    const std::optional<std::string>& failure() const { return failure_; }
    // Readable when a datagram waits; for the main loop to watch.
    int fd() const { return fd_; }

    // Without waiting: the number of show requests among the datagrams that have arrived (at
    // most maxDatagramsPerRead of them).
    std::size_t receiveShowRequests();

    // For a second start: sends the show command, without waiting. False when nothing of this
    // user listens there.
    static bool askToShow(const std::filesystem::path& path);

private:
    std::optional<std::string> listen();

    std::filesystem::path path_;
    int fd_ = -1;
    ino_t inode_ = 0;
    std::optional<std::string> failure_;
};

}  // namespace clikora::platform::linux
