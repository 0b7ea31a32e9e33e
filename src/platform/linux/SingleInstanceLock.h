#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace clikora::platform::linux {

// One running program per user: an exclusive lock on a file, held as long as the object lives.
// The kernel lets go of it when the process ends in any way, so a crash leaves nothing stale.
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

private:
    std::optional<std::string> lock(const std::filesystem::path& file);

    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::optional<std::string> failure_;
};

}  // namespace clikora::platform::linux
