#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/UserDefaults.h"

namespace clikora::platform::linux {

// User defaults kept in one JSON file. Changes are applied in memory at once and written by a
// background thread, so bursts of changes coalesce into few writes and the caller never waits
// for the disk. Each write replaces the file atomically (temporary file, fsync, rename), so a
// crash leaves either the old or the new file, never a torn one. A file that cannot be read is
// moved aside, kept for the user, and the store starts empty.
class FileUserDefaults final : public UserDefaults {
public:
    struct Options {
        // Called after the temporary file is durable and before it replaces the old one
        // (tests simulate a crash there).
        std::function<void()> beforeReplace;
    };

    explicit FileUserDefaults(std::filesystem::path path, Options options = {});
    // Writes what is pending (trying a failed write once more), then stops the writer.
    ~FileUserDefaults() override;
    FileUserDefaults(const FileUserDefaults&) = delete;
    FileUserDefaults& operator=(const FileUserDefaults&) = delete;

    // $XDG_CONFIG_HOME (when absolute), else ~/.config, then "<name>.json".
    static std::filesystem::path defaultPath(const std::string& name);

    std::optional<PropertyValue> object(std::string_view key) const override;
    void set(std::string_view key, PropertyValue value) override;
    void remove(std::string_view key) override;
    // Waits until every change so far is on disk, trying again after a failed write.
    bool synchronize() override;

    const std::filesystem::path& path() const { return path_; }
    // Where an unreadable file was moved at start-up, if it was.
    const std::optional<std::filesystem::path>& setAsidePath() const { return setAside_; }

    // The file format, exposed for tests and tools.
    static std::string encode(const std::map<std::string, PropertyValue, std::less<>>& values);
    static std::optional<std::map<std::string, PropertyValue, std::less<>>> decode(
        const std::string& text);

private:
    void load();
    void writerMain();
    bool writeFile(const std::string& contents);
    void changed();
    void retryFailedWrite();  // with mutex_ held

    std::filesystem::path path_;
    Options options_;
    std::optional<std::filesystem::path> setAside_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::map<std::string, PropertyValue, std::less<>> values_;
    std::uint64_t version_ = 0;
    std::uint64_t writtenVersion_ = 0;
    std::uint64_t failedVersion_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace clikora::platform::linux
