#include "platform/linux/FileUserDefaults.h"

#include "platform/linux/AtomicFile.h"
#include "platform/linux/XdgPaths.h"
#include "support/JsonCoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/SystemClock.h"

namespace clikora::platform::linux {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const Bytes& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> base64Decode(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto sextet = [](char c) -> int {
        if (const char* p = std::strchr(kBase64, c); p && c != '\0') return int(p - kBase64);
        return -1;
    };
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int s[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                s[k] = 0;
                ++padding;
            } else if (padding > 0 || (s[k] = sextet(c)) < 0) {
                return std::nullopt;
            }
        }
        const unsigned v = (s[0] << 18) | (s[1] << 12) | (s[2] << 6) | s[3];
        out.push_back(std::uint8_t(v >> 16));
        if (padding < 2) out.push_back(std::uint8_t(v >> 8));
        if (padding < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

// Kinds that plain JSON cannot tell apart travel as one-member tagged objects.
constexpr char kDataTag[] = "$data";
constexpr char kDictionaryTag[] = "$dictionary";
constexpr char kDoubleTag[] = "$double";

json toJson(const PropertyValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) {
                if (std::isfinite(v)) return v;
                return json{{kDoubleTag, std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf")}};
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return json{{kDataTag, base64Encode(v)}};
            } else if constexpr (std::is_same_v<T, PropertyValue::Array>) {
                json array = json::array();
                for (const auto& element : v) array.push_back(toJson(element));
                return array;
            } else if constexpr (std::is_same_v<T, PropertyValue::Dictionary>) {
                json object = json::object();
                for (const auto& [key, element] : v) object[key] = toJson(element);
                return json{{kDictionaryTag, object}};
            } else {
                return v;
            }
        },
        value.storage());
}

std::optional<PropertyValue> fromJson(const json& j) {
    switch (j.type()) {
        case json::value_t::boolean:
            return PropertyValue(j.get<bool>());
        case json::value_t::number_integer:
            return PropertyValue(j.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            const auto u = j.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return PropertyValue(std::int64_t(u));
        }
        case json::value_t::number_float:
            return PropertyValue(j.get<double>());
        case json::value_t::string:
            return PropertyValue(j.get<std::string>());
        case json::value_t::array: {
            PropertyValue::Array array;
            for (const auto& element : j) {
                auto value = fromJson(element);
                if (!value) return std::nullopt;
                array.push_back(std::move(*value));
            }
            return PropertyValue(std::move(array));
        }
        case json::value_t::object: {
            if (j.size() != 1) return std::nullopt;
            // Keep the iterator alive: its key is a reference into it.
            const auto member = j.begin();
            const std::string& tag = member.key();
            const json& inner = member.value();
            if (tag == kDataTag && inner.is_string()) {
                auto bytes = base64Decode(inner.get<std::string>());
                if (!bytes) return std::nullopt;
                return PropertyValue(std::move(*bytes));
            }
            if (tag == kDoubleTag && inner.is_string()) {
                const auto text = inner.get<std::string>();
                if (text == "nan") return PropertyValue(std::nan(""));
                if (text == "inf") return PropertyValue(HUGE_VAL);
                if (text == "-inf") return PropertyValue(-HUGE_VAL);
                return std::nullopt;
            }
            if (tag == kDictionaryTag && inner.is_object()) {
                PropertyValue::Dictionary dictionary;
                for (const auto& [key, element] : inner.items()) {
                    auto value = fromJson(element);
                    if (!value) return std::nullopt;
                    dictionary.emplace(key, std::move(*value));
                }
                return PropertyValue(std::move(dictionary));
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// One member of the top-level object as it stands in the text: the key with its quotes, and
// the value.
struct RawMember {
    std::string_view key;
    std::string_view value;
    // Values in it (the container itself, its elements, theirs): what reading it will build.
    std::size_t values = 1;
};

// Splits the top-level object into its members without building anything, checking the
// brackets and their nesting on the way. Each member is then read on its own, so one value
// that does not read (a bad number, a broken escape) costs only its key; and since nothing
// below here nests deeper than the limit, no recursive step on the values can go deep.
class MemberScanner {
public:
    explicit MemberScanner(std::string_view text) : text_(text) {}

    // Hands each member to `each` as it is found.
    template <class Each>
    bool scan(const Each& each, std::string& whyNot) {
        // A byte-order mark, which some editors write.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        skipBlanks();
        if (!take('{')) return fail(whyNot, "it is not one JSON object");
        skipBlanks();
        if (!take('}')) {
            for (;;) {
                const std::size_t keyStart = i_;
                if (peek() != '"' || !skipString()) return fail(whyNot, "a key is malformed");
                const auto key = text_.substr(keyStart, i_ - keyStart);
                skipBlanks();
                if (!take(':')) return fail(whyNot, "a key has no value");
                skipBlanks();
                const std::size_t valueStart = i_;
                values_ = 1;
                if (!skipValue(whyNot)) return false;
                each(RawMember{key, text_.substr(valueStart, i_ - valueStart), values_});
                skipBlanks();
                if (take(',')) {
                    skipBlanks();
                    continue;
                }
                if (take('}')) break;
                return fail(whyNot, "the object is malformed or cut short");
            }
        }
        skipBlanks();
        if (i_ != text_.size()) return fail(whyNot, "text follows the object");
        return true;
    }

private:
    static bool fail(std::string& whyNot, const char* reason) {
        if (whyNot.empty()) whyNot = reason;
        return false;
    }
    char peek() const { return i_ < text_.size() ? text_[i_] : '\0'; }
    bool take(char c) {
        if (i_ >= text_.size() || text_[i_] != c) return false;
        ++i_;
        return true;
    }
    void skipBlanks() {
        while (i_ < text_.size() &&
               (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r'))
            ++i_;
    }
    // Escapes are checked later, by the parser.
    bool skipString() { return clikora::json::skipString(text_, i_); }
    bool skipValue(std::string& whyNot) {
        const char first = peek();
        if (first == '"') return skipString() || fail(whyNot, "a text is cut short");
        if (first != '[' && first != '{') {
            const std::size_t start = i_;
            while (i_ < text_.size() && std::strchr(",}] \t\n\r", text_[i_]) == nullptr) ++i_;
            return i_ > start || fail(whyNot, "a value is missing");
        }
        std::string closers;  // what each open bracket waits for; the top-level object is one
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '"') {
                if (!skipString()) break;
                continue;
            }
            if (c == ',') {
                ++values_;
            } else if (c == '[' || c == '{') {
                if (!closers.empty()) ++values_;
                closers.push_back(c == '[' ? ']' : '}');
                if (int(closers.size()) + 1 > FileUserDefaults::kMaxNesting) {
                    return fail(whyNot, "it nests deeper than the settings ever do");
                }
            } else if (c == ']' || c == '}') {
                if (closers.empty() || closers.back() != c) break;
                closers.pop_back();
                if (closers.empty()) {
                    ++i_;
                    return true;
                }
            }
            ++i_;
        }
        return fail(whyNot, "its brackets do not match or it is cut short");
    }

    std::string_view text_;
    std::size_t i_ = 0;
    std::size_t values_ = 1;
};

// What holding a member costs while it is read: its parse tree and its values, a few dozen
// bytes a value, plus its texts twice. A rough bound is enough: it tells a settings value from
// a file made to cost memory.
std::size_t readingCost(const RawMember& member) {
    constexpr std::size_t kBytesPerValue = sizeof(nlohmann::json) + sizeof(PropertyValue) + 32;
    return member.values * kBytesPerValue + 2 * member.value.size() + member.key.size();
}

std::size_t readingBudget(std::size_t fileSize) {
    return FileUserDefaults::kMemoryPerFileByte * fileSize + FileUserDefaults::kMemorySlack;
}

// One member of a file as reading and writing weigh it.
struct MemberWeight {
    std::size_t cost = 0;
    std::size_t bytes = 0;  // written compactly, with its separators
    bool own = true;
};

MemberWeight weigh(const RawMember& member) {
    return {readingCost(member), member.key.size() + member.value.size() + 2, true};
}

// The members to leave out so that the rest, written compactly, is a file within the size
// limit whose reading stays within the budget of its own size: reading leaves the next start
// nothing more to leave out. Keys the program does not know go first, then the costliest;
// when writing, the program's own stay, and the caller checks whether what is left fits.
std::vector<bool> leaveOut(const std::vector<MemberWeight>& members, bool writing) {
    std::size_t total = 0;
    std::size_t size = 2;
    for (const auto& member : members) {
        total += member.cost;
        size += member.bytes;
    }
    const auto fits = [&] {
        return size <= FileUserDefaults::kMaxFileSize && total <= readingBudget(size);
    };
    std::vector<bool> left(members.size(), false);
    if (fits()) return left;
    std::vector<std::size_t> order(members.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (members[a].own != members[b].own) return !members[a].own;
        return members[a].cost > members[b].cost;
    });
    for (const std::size_t k : order) {
        if (fits() || (writing && members[k].own)) break;
        total -= members[k].cost;
        size -= members[k].bytes;
        left[k] = true;
    }
    return left;
}

std::string quotedKey(const std::string& key) {
    // Keys come from the file: escape what a terminal would act on.
    return json(key).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Keys for a message: the program's own first, every one of them (up to a number no real file
// has), then others up to a handful; "and N more" for the rest.
std::string namedKeys(const std::vector<std::string>& keys, const FileUserDefaults::KeyRule& own) {
    constexpr std::size_t kOwnNamed = 64;
    constexpr std::size_t kNamed = 20;  // a broken file could have any number
    std::vector<const std::string*> ordered;
    for (const auto& key : keys) {
        if (!own || own(key)) ordered.push_back(&key);
    }
    const std::size_t owned = ordered.size();
    for (const auto& key : keys) {
        if (own && !own(key)) ordered.push_back(&key);
    }
    const std::size_t shown = std::max(std::min(owned, kOwnNamed), std::min(kNamed, keys.size()));
    std::string names;
    for (std::size_t k = 0; k < shown; ++k) names += (k ? ", " : "") + quotedKey(*ordered[k]);
    if (keys.size() > shown) names += " and " + std::to_string(keys.size() - shown) + " more";
    return names;
}

std::string keyText(const RawMember& member, const json& key) {
    return key.is_string() ? key.get<std::string>()
                           : std::string(member.key.substr(1, member.key.size() - 2));
}

std::optional<FileUserDefaults::Decoded> decodeText(std::string_view text, std::string& whyNot,
                                                    const FileUserDefaults::KeyRule& isOwnKey) {
    // Twice through the text, so that only a little per member is held besides the values:
    // first what each would cost, then the reading of those within the budget.
    std::vector<MemberWeight> weights;
    const auto weighEach = [&](const RawMember& member) {
        MemberWeight weight = weigh(member);
        if (isOwnKey) {
            const json key = json::parse(member.key.begin(), member.key.end(), nullptr, false);
            weight.own = key.is_string() && isOwnKey(key.get<std::string>());
        }
        weights.push_back(weight);
    };
    if (!MemberScanner(text).scan(weighEach, whyNot)) return std::nullopt;
    const std::vector<bool> tooCostly = leaveOut(weights, false);
    weights = {};
    FileUserDefaults::Decoded decoded;
    std::size_t k = 0;
    const auto read = [&](const RawMember& member) {
        const json key = json::parse(member.key.begin(), member.key.end(), nullptr, false);
        if (tooCostly[k++]) {
            decoded.tooLargeKeys.push_back(keyText(member, key));
            return;
        }
        std::optional<PropertyValue> value;
        const json parsed = json::parse(member.value.begin(), member.value.end(), nullptr, false);
        if (!parsed.is_discarded()) value = fromJson(parsed);
        if (key.is_string() && value) {
            // A repeated key: the last one counts, as for any JSON reader.
            decoded.values.insert_or_assign(key.get<std::string>(), std::move(*value));
        } else {
            decoded.droppedKeys.push_back(keyText(member, key));
        }
    };
    MemberScanner(text).scan(read, whyNot);
    return decoded;
}

// What the settings path holds when read without following it into anything but a regular
// file of a sane size.
struct FileRead {
    enum class Outcome { missing, read, refused } outcome;
    std::string contents;
    std::string whyNot;
};

FileRead readRegularFile(const fs::path& path) {
    // Non-blocking, so that a FIFO (or a device) at the path cannot stall the start; what it is
    // is then asked of the opened descriptor, so nothing can be swapped in between.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENOENT covers a link to a file not made yet: the first write makes it. ENOTDIR: a
        // file stands where a folder of the path should be, and nothing can be read there.
        if (errno == ENOENT || errno == ENOTDIR) return {FileRead::Outcome::missing, {}, {}};
        return {FileRead::Outcome::refused, {}, std::strerror(errno)};
    }
    FileRead result{FileRead::Outcome::read, {}, {}};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        result = {FileRead::Outcome::refused, {}, std::strerror(errno)};
    } else if (!S_ISREG(status.st_mode)) {
        result = {FileRead::Outcome::refused, {}, "it is not a regular file"};
    } else if (std::uintmax_t(status.st_size) > FileUserDefaults::kMaxFileSize) {
        result = {FileRead::Outcome::refused, {}, "it is larger than any settings file"};
    } else {
        // The file may grow while it is read: the limit holds for what is read, not for what
        // fstat said.
        result.contents.resize(std::size_t(status.st_size) + 1);
        std::size_t filled = 0;
        for (;;) {
            if (filled == result.contents.size()) {
                if (filled > FileUserDefaults::kMaxFileSize) {
                    result = {
                        FileRead::Outcome::refused, {}, "it is larger than any settings file"};
                    break;
                }
                result.contents.resize(std::min(filled * 2, FileUserDefaults::kMaxFileSize + 1));
            }
            const ssize_t n =
                ::read(fd, result.contents.data() + filled, result.contents.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = {FileRead::Outcome::refused, {}, std::strerror(errno)};
                break;
            }
            if (n == 0) {
                result.contents.resize(filled);
                break;
            }
            filled += std::size_t(n);
        }
    }
    ::close(fd);
    return result;
}

bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

std::string FileUserDefaults::encode(const Values& values) {
    // One member per entry, in order, so that the writer can tell which member is which key.
    // Text that is not UTF-8 (a device's name, say) must not stop the writer: such bytes are
    // written as replacement characters, the way the platform's strings would hold them.
    std::string text = "{";
    for (const auto& [key, value] : values) {
        if (text.size() > 1) text += ',';
        text += quotedKey(key);
        text += ':';
        text += toJson(value).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return text + "}\n";
}

std::optional<FileUserDefaults::Decoded> FileUserDefaults::decode(std::string_view text,
                                                                  const KeyRule& isOwnKey) {
    std::string whyNot;
    return decodeText(text, whyNot, isOwnKey);
}

fs::path FileUserDefaults::defaultPath(const std::string& name) {
    return configHome() / (name + ".json");
}

FileUserDefaults::FileUserDefaults(fs::path path) : FileUserDefaults(std::move(path), Options{}) {}

FileUserDefaults::FileUserDefaults(fs::path path, Options options)
    : path_(std::move(path)),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : SystemClock::shared()),
      writer_("settings writer", clock_) {
    load();
}

FileUserDefaults::~FileUserDefaults() {
    synchronize();
}

void FileUserDefaults::load() {
    const FileRead file = readRegularFile(path_);
    if (file.outcome == FileRead::Outcome::missing) return;
    std::string whyNot = file.whyNot;
    std::optional<Decoded> decoded;
    if (file.outcome == FileRead::Outcome::read) {
        decoded = decodeText(file.contents, whyNot, options_.isOwnKey);
    }
    if (!decoded) {
        // Never overwrite what we cannot read: keep it beside the new file for the user. Behind
        // a link (a dotfile manager's) the file it names is moved and the link stays, so that
        // the next write lands where the user wants it.
        setAside_ = keepAside(nullptr);
        const int asideError = errno;
        if (!setAside_ && isLink(path_)) {
            // Writing through the link would destroy what we could not read.
            writeRefusal_ = "the file its link names could not be read (" + whyNot + ") nor " +
                            (asideError == EINVAL
                                 ? std::string("is it a file to move aside")
                                 : "moved aside (" + std::string(std::strerror(asideError)) + ")");
            std::fprintf(stderr,
                         "Settings file %s: %s; the settings of this run will not be saved.\n",
                         homeRelative(path_).c_str(), writeRefusal_->c_str());
            return;
        }
        if (setAside_) {
            setAsideWhole_ = true;
            setAsideReason_ = whyNot;
            std::fprintf(
                stderr, "Settings file %s could not be read (%s); kept as %s, starting empty.\n",
                homeRelative(path_).c_str(), whyNot.c_str(), homeRelative(*setAside_).c_str());
        } else {
            std::fprintf(stderr,
                         "Settings file %s could not be read (%s) nor moved aside: %s; starting "
                         "empty.\n",
                         homeRelative(path_).c_str(), whyNot.c_str(), std::strerror(asideError));
        }
        return;
    }
    values_ = std::move(decoded->values);
    if (decoded->droppedKeys.empty() && decoded->tooLargeKeys.empty()) return;

    // The rest is good: keep it, keep the original as it was for the user, and write the
    // readable part back so the next start does not find the same fault again.
    setAside_ = keepAside(&file.contents);
    const int asideError = errno;
    const auto& tooLarge = decoded->tooLargeKeys;
    if (!tooLarge.empty()) {
        setAsideReason_ = (tooLarge.size() == 1 ? "the setting " : "the settings ") +
                          namedKeys(tooLarge, options_.isOwnKey) +
                          (tooLarge.size() == 1 ? " is" : " are") + " too large to read";
    }
    if (!decoded->droppedKeys.empty()) {
        setAsideReason_ += std::string(setAsideReason_.empty() ? "" : "; ") +
                           "could not read the settings " +
                           namedKeys(decoded->droppedKeys, options_.isOwnKey);
    }
    const std::string kept =
        setAside_ ? "kept the original as " + homeRelative(*setAside_)
                  : std::string("could not keep a copy: ") + std::strerror(asideError);
    std::fprintf(stderr, "Settings file %s: %s; %s.\n", homeRelative(path_).c_str(),
                 setAsideReason_.c_str(), kept.c_str());
    if (setAside_) {
        std::lock_guard guard(mutex_);
        changed();
    }
}

std::optional<fs::path> FileUserDefaults::keepAside(const std::string* copy, const char* label) {
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    // What is moved aside: the file, or the file at the end of its links. Only a regular file
    // is moved from behind a link (a folder or a device there is not ours to move); a chain
    // that leads nowhere (a loop) has nothing to move but the link itself.
    fs::path subject = path_;
    if (!copy && isLink(path_)) {
        if (const auto target = resolveLinks(path_)) {
            struct stat status {};
            if (::lstat(target->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
                errno = EINVAL;
                return std::nullopt;
            }
            subject = *target;
        }
    }
    for (int n = 1;; ++n) {
        fs::path aside = subject;
        aside += std::string(label) + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        if (!copy) {
            if (entryExists(aside)) continue;
            if (::rename(subject.c_str(), aside.c_str()) != 0) return std::nullopt;
            return aside;
        }
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return std::nullopt;
        std::size_t done = 0;
        while (done < copy->size()) {
            const ssize_t n = ::write(fd, copy->data() + done, copy->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
        const int writeError = errno;
        ::close(fd);
        if (done == copy->size()) return aside;
        ::unlink(aside.c_str());
        errno = writeError;
        return std::nullopt;
    }
}

void FileUserDefaults::removeStaleTemporaries() {
    // On the writer queue, so that none of our own writes can be in flight.
    std::size_t removed = 0;
    writer_.sync([&] { removed = linux::removeStaleTemporaries(path_); });
    if (removed > 0) {
        std::fprintf(stderr, "Removed %zu temporary %s left beside %s by an interrupted write.\n",
                     removed, removed == 1 ? "file" : "files", homeRelative(path_).c_str());
    }
}

std::optional<PropertyValue> FileUserDefaults::object(std::string_view key) const {
    std::unique_lock lock(mutex_);
    runProducers(lock, &key);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileUserDefaults::changed() {
    ++version_;
    if (!scheduledWrite_) {
        scheduledWrite_ = writer_.asyncAfter(kWriteDelay, [this] { writePending(); });
    }
}

void FileUserDefaults::runProducers(std::unique_lock<std::mutex>& lock,
                                    const std::string_view* key) const {
    struct Run {
        decltype(produced_)::iterator entry;
        std::uint64_t stamp;
        // A copy: a read of the key meanwhile still finds the producer and builds its value.
        Producer produce;
        std::optional<PropertyValue> value;
    };
    std::vector<Run> runs;
    const auto take = [&](decltype(produced_)::iterator entry) {
        if (entry->second.produce)
            runs.push_back({entry, entry->second.stamp, entry->second.produce, {}});
    };
    if (key) {
        if (auto entry = produced_.find(*key); entry != produced_.end()) take(entry);
    } else {
        for (auto entry = produced_.begin(); entry != produced_.end(); ++entry) take(entry);
    }
    if (runs.empty()) return;
    lock.unlock();
    for (auto& run : runs) run.value = run.produce();
    lock.lock();
    for (auto& run : runs) {
        // Whatever changed the key while its value was built is newer and stays.
        if (run.entry->second.stamp != run.stamp) continue;
        run.entry->second.produce = nullptr;
        if (run.value) values_.insert_or_assign(run.entry->first, std::move(*run.value));
    }
}

void FileUserDefaults::supersedeProducer(std::string_view key) {
    if (auto entry = produced_.find(key); entry != produced_.end()) {
        entry->second.produce = nullptr;
        entry->second.stamp = ++stamp_;
    }
}

void FileUserDefaults::setProduced(std::string_view key, Producer produce) {
    std::lock_guard guard(mutex_);
    auto entry = produced_.find(key);
    if (entry == produced_.end()) entry = produced_.emplace(std::string(key), Produced{}).first;
    entry->second.produce = std::move(produce);
    entry->second.stamp = ++stamp_;
    changed();
}

void FileUserDefaults::set(std::string_view key, PropertyValue value) {
    std::lock_guard guard(mutex_);
    supersedeProducer(key);
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (it->second.isIdenticalTo(value)) return;
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    changed();
}

void FileUserDefaults::remove(std::string_view key) {
    std::lock_guard guard(mutex_);
    supersedeProducer(key);
    if (auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
        changed();
    }
}

bool FileUserDefaults::synchronize() {
    bool written = false;
    writer_.sync([&] { written = writePending(); });
    return written;
}

bool FileUserDefaults::writePending() {
    std::unique_lock lock(mutex_);
    // Whatever asked for this write, it covers the changes the timer was waiting for.
    if (scheduledWrite_) {
        scheduledWrite_.cancel();
        scheduledWrite_ = {};
    }
    if (writtenVersion_ == version_) return true;
    // Changes made while the producers run are written by the next write.
    const auto version = version_;
    runProducers(lock, nullptr);
    // A copy under the lock, the encoding and the disk outside it: set() never waits for them.
    Values snapshot = values_;
    lock.unlock();
    bool ok = false;
    Values leftOut;
    if (writeRefusal_) {
        std::fprintf(stderr, "Could not write settings: %s\n", writeRefusal_->c_str());
    } else if (const auto text = readableText(snapshot, leftOut)) {
        ok = writeFile(*text);
    }
    lock.lock();
    if (!ok) return false;
    writtenVersion_ = version;
    // What was left out of the file leaves the store too, unless it changed meanwhile.
    for (const auto& [key, value] : leftOut) {
        if (auto it = values_.find(key); it != values_.end() && it->second.isIdenticalTo(value)) {
            values_.erase(it);
        }
    }
    return true;
}

std::optional<std::string> FileUserDefaults::readableText(Values& snapshot, Values& leftOut) {
    std::string text = encode(snapshot);
    // Weighed as the next start will weigh it: member by member, in the order written.
    std::vector<MemberWeight> weights;
    std::string whyNot;
    const auto weighEach = [&](const RawMember& member) { weights.push_back(weigh(member)); };
    if (!MemberScanner(text).scan(weighEach, whyNot)) {
        std::fprintf(stderr, "Could not write settings: %s.\n", whyNot.c_str());
        return std::nullopt;
    }
    std::size_t k = 0;
    for (const auto& entry : snapshot)
        weights[k++].own = !options_.isOwnKey || options_.isOwnKey(entry.first);
    const std::vector<bool> left = leaveOut(weights, true);
    std::size_t cost = 0;
    std::vector<std::string> names;
    k = 0;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++k) {
        if (!left[k]) {
            cost += weights[k].cost;
            ++it;
            continue;
        }
        names.push_back(it->first);
        auto node = snapshot.extract(it++);
        leftOut.insert(std::move(node));
    }
    if (!names.empty()) text = encode(snapshot);
    if (text.size() > kMaxFileSize || cost > readingBudget(text.size())) {
        // The last file written stays: the next start reads it whole.
        if (!saidTooLarge_) {
            std::fprintf(stderr,
                         "Could not write settings: they would make a file of %zu bytes too large "
                         "to read back; %s keeps the last settings saved.\n",
                         text.size(), homeRelative(path_).c_str());
        }
        saidTooLarge_ = true;
        return std::nullopt;
    }
    saidTooLarge_ = false;
    if (names.empty()) return text;

    // What is left out is in the file being replaced (the program itself writes only its own
    // settings): keep that file for the user, unless it is already kept as it was read.
    std::string kept;
    if (setAside_ && !setAsideWhole_ && writtenVersion_ == 0) {
        kept = "the file as it was is kept as " + homeRelative(*setAside_);
    } else {
        const FileRead previous = readRegularFile(path_);
        if (previous.outcome == FileRead::Outcome::read) {
            const auto copy = keepAside(&previous.contents, ".previous-");
            kept = copy ? "kept the previous file as " + homeRelative(*copy)
                        : std::string("could not keep the previous file: ") + std::strerror(errno);
        } else if (previous.outcome == FileRead::Outcome::refused) {
            kept = "could not keep the previous file: " + previous.whyNot;
        }
    }
    std::fprintf(stderr,
                 "Settings file %s: left out %s, which would make it too large to read back%s%s.\n",
                 homeRelative(path_).c_str(), namedKeys(names, options_.isOwnKey).c_str(),
                 kept.empty() ? "" : "; ", kept.c_str());
    return text;
}

bool FileUserDefaults::writeFile(const std::string& contents) {
    if (auto failure = writeFileAtomically(path_, contents, 0600, options_.beforeReplace)) {
        std::fprintf(stderr, "Could not write settings: %s\n", failure->c_str());
        return false;
    }
    return true;
}

}  // namespace clikora::platform::linux
