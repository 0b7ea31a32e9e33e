#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "platform/WorkItem.h"

namespace clikora::platform::linux {

// User defaults kept in one JSON file. Changes are applied in memory at once and written by a
// background queue a little later, so bursts of changes coalesce into one write and the caller
// never waits for the disk. Each write replaces the file atomically, so a crash leaves either
// the old or the new file, never a torn one. The file is outside input: what cannot be read is
// kept for the user beside it (the whole file, or a copy when only some settings are lost).
class FileUserDefaults final : public UserDefaults {
public:
    using Values = std::map<std::string, PropertyValue, std::less<>>;

    // A change waits this long for others before they are written together: a steady stream of
    // changes costs one write a second, and a process killed outright loses at most that much.
    static constexpr double kWriteDelay = 1.0;
    // Real settings files are a few kilobytes (a profile takes about one, the activity log a
    // dozen); 1 MiB holds hundreds of profiles. Anything larger is not a settings file, and
    // reading it would only cost memory and time.
    static constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;
    // Reading a file may cost this many bytes of memory per byte of the file, plus the slack
    // below (small values cost more than their text). A member that would take more, such as
    // a long list of tiny numbers, reads as a value that does not read: it costs its key only.
    static constexpr std::size_t kMemoryPerFileByte = 16;
    static constexpr std::size_t kMemorySlack = std::size_t{256} << 10;
    // Levels of JSON arrays and objects, the top-level object included. The settings nest a
    // handful deep; the limit keeps every recursive step on decoded values shallow.
    static constexpr int kMaxNesting = 128;

    // Tells the program's own settings from keys it does not know (another version's, or
    // junk): when a file cannot be read or written whole, those go first.
    using KeyRule = std::function<bool(std::string_view key)>;

    struct Options {
        Options(std::function<void()> beforeReplace = {}, Clock* clock = nullptr,
                KeyRule isOwnKey = {})
            : beforeReplace(std::move(beforeReplace)),
              clock(clock),
              isOwnKey(std::move(isOwnKey)) {}
        // Called after the temporary file is durable and before it replaces the old one
        // (tests simulate a crash there).
        std::function<void()> beforeReplace;
        // Times the delayed writes; the shared system clock when none.
        Clock* clock = nullptr;
        // None: every key counts as the program's own.
        KeyRule isOwnKey;
    };

    explicit FileUserDefaults(std::filesystem::path path);
    FileUserDefaults(std::filesystem::path path, Options options);
    // Writes what is pending (trying a failed write once more), then stops the writer.
    ~FileUserDefaults() override;
    FileUserDefaults(const FileUserDefaults&) = delete;
    FileUserDefaults& operator=(const FileUserDefaults&) = delete;

    // $XDG_CONFIG_HOME (when absolute), else ~/.config, then "<name>.json".
    static std::filesystem::path defaultPath(const std::string& name);

    std::optional<PropertyValue> object(std::string_view key) const override;
    // Setting a value identical to the stored one is no change and writes nothing.
    void set(std::string_view key, PropertyValue value) override;
    void remove(std::string_view key) override;
    // The value is built when it is read or written out, never under the lock that set() takes.
    void setProduced(std::string_view key, Producer produce) override;
    // Writes every change so far now and waits for it, trying again after a failed write.
    bool synchronize() override;

    const std::filesystem::path& path() const { return path_; }
    // Removes the temporary files of writes cut short by a killed process. Only for the
    // program, which holds the single-instance lock: another writer's temporary in flight looks
    // the same. Says on standard error how many it removed.
    void removeStaleTemporaries();
    // Where an unreadable file, or a copy of a partly readable one, was kept at start-up.
    const std::optional<std::filesystem::path>& setAsidePath() const { return setAside_; }
    // Whether that was the whole file (the store started empty) rather than a copy of a file
    // whose other settings were read.
    bool setAsideWhole() const { return setAsideWhole_; }
    // Why: what made the whole file unreadable, or which settings were left out.
    const std::string& setAsideReason() const { return setAsideReason_; }

    // The file format, exposed for tests and tools.
    struct Decoded {
        Values values;
        // Keys whose values could not be read, as the file spells them.
        std::vector<std::string> droppedKeys;
        // Keys left unread because reading them would cost more memory than the file may, in
        // the file's order.
        std::vector<std::string> tooLargeKeys;
    };
    // Compact: a file of many small values grows by no indentation when written back.
    static std::string encode(const Values& values);
    // None when the text as a whole is not a settings file (not one JSON object, nested too
    // deep); otherwise every member that reads, and the keys of those that do not. Over the
    // memory budget, keys that are not the program's own are left unread first.
    static std::optional<Decoded> decode(std::string_view text, const KeyRule& isOwnKey = {});

private:
    void load();
    // Moves the file aside, or writes `copy` beside it, under a name ending in `label` and the
    // time.
    std::optional<std::filesystem::path> keepAside(const std::string* copy,
                                                   const char* label = ".unreadable-");
    // Runs on the writer queue.
    bool writePending();
    bool writeFile(const std::string& contents);
    // The text to write for `snapshot`, without what would keep the next start from reading
    // it whole (too large a file, too costly a member), which is moved to `leftOut`; none when
    // even the program's own settings do not fit. Keeps the file it replaces beside it when it
    // leaves something out, and says so on standard error.
    std::optional<std::string> readableText(Values& snapshot, Values& leftOut);
    void changed();  // with mutex_ held
    // With mutex_ held through `lock`, which is released while the producers run: runs the
    // producer pending for `key`, or every pending one when there is no key.
    void runProducers(std::unique_lock<std::mutex>& lock, const std::string_view* key) const;
    // With mutex_ held: a set() or remove() of `key` replaces a producer not yet run.
    void supersedeProducer(std::string_view key);

    std::filesystem::path path_;
    Options options_;
    Clock& clock_;
    std::optional<std::filesystem::path> setAside_;
    bool setAsideWhole_ = false;
    std::string setAsideReason_;
    // Said once until a write succeeds again: the settings are too large to write.
    bool saidTooLarge_ = false;
    // Set at start-up when writing would destroy a file that could not be read nor kept aside.
    std::optional<std::string> writeRefusal_;

    mutable std::mutex mutex_;
    // Mutable: a read builds a pending value.
    mutable Values values_;
    struct Produced {
        Producer produce;  // empty when nothing is pending
        // Moves at every change of the key, so that a value produced meanwhile is not stored
        // over a newer one.
        std::uint64_t stamp = 0;
    };
    // Entries stay once made, so that a key produced per click costs no map node per click.
    mutable std::map<std::string, Produced, std::less<>> produced_;
    std::uint64_t stamp_ = 0;
    std::uint64_t version_ = 0;
    std::uint64_t writtenVersion_ = 0;
    WorkItem scheduledWrite_;
    // Last, so that it stops before the state its work reads goes away.
    SerialQueue writer_;
};

}  // namespace clikora::platform::linux
