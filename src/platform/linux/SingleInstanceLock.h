#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace clikora::platform::linux {

// One running program per user: an exclusive lock on a file, held as long as the object lives.
// The kernel lets go of it when the process ends in any way, so a crash leaves nothing stale.
// Where the file's folder cannot be written (a read-only ~/.config, a home folder that is not
// there) and the file does not exist, a name of the user's in the abstract socket namespace,
// made from the file's path, stands in for it: a start from any session of the user finds it.
class SingleInstanceLock {
public:
    // Tries once, without waiting. Creates the file and its folder when missing.
    explicit SingleInstanceLock(const std::filesystem::path& file);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // <config folder>/<name>.lock, beside the settings file <config folder>/<name>.json.
    static std::filesystem::path defaultPath(const std::string& name);

    bool isHeld() const { return fd_ >= 0; }
    // Not held because another process holds it.
    bool isHeldElsewhere() const { return heldElsewhere_; }
    // Not held for another reason: why, readable, with paths shown from the home folder.
    const std::optional<std::string>& failure() const { return failure_; }
    // Held, in a folder that cannot be written (the lock then often without its file): why,
    // readable. Nothing can be saved beside it.
    const std::optional<std::string>& folderProblem() const { return folderProblem_; }

private:
    std::optional<std::string> lock(const std::filesystem::path& file);
    std::optional<std::string> lockName(const std::filesystem::path& file);

    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::optional<std::string> folderProblem_;
    std::optional<std::string> failure_;
};

}  // namespace clikora::platform::linux
