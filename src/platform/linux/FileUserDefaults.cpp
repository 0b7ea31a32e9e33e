#include "platform/linux/FileUserDefaults.h"

#include "platform/linux/AtomicFile.h"
#include "platform/linux/XdgPaths.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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

}  // namespace

std::string FileUserDefaults::encode(
    const std::map<std::string, PropertyValue, std::less<>>& values) {
    json object = json::object();
    for (const auto& [key, value] : values) object[key] = toJson(value);
    // Text that is not UTF-8 (a device's name, say) must not stop the writer: such bytes are
    // written as replacement characters, the way the platform's strings would hold them.
    return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<std::map<std::string, PropertyValue, std::less<>>> FileUserDefaults::decode(
    const std::string& text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    std::map<std::string, PropertyValue, std::less<>> values;
    for (const auto& [key, element] : parsed.items()) {
        auto value = fromJson(element);
        if (!value) return std::nullopt;
        values.emplace(key, std::move(*value));
    }
    return values;
}

fs::path FileUserDefaults::defaultPath(const std::string& name) {
    return configHome() / (name + ".json");
}

FileUserDefaults::FileUserDefaults(fs::path path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
    load();
    writer_ = std::thread([this] { writerMain(); });
}

FileUserDefaults::~FileUserDefaults() {
    {
        std::lock_guard guard(mutex_);
        retryFailedWrite();
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void FileUserDefaults::load() {
    std::error_code error;
    if (!fs::exists(path_, error)) return;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream buffer;
    std::optional<std::map<std::string, PropertyValue, std::less<>>> decoded;
    if (in && (buffer << in.rdbuf())) decoded = decode(buffer.str());
    if (decoded) {
        values_ = std::move(*decoded);
        return;
    }
    // Never overwrite what we cannot read: keep it beside the new file for the user.
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    fs::path aside = path_;
    aside += std::string(".unreadable-") + stamp;
    for (int n = 2; fs::exists(aside, error); ++n) {
        aside = path_;
        aside += std::string(".unreadable-") + stamp + "-" + std::to_string(n);
    }
    fs::rename(path_, aside, error);
    if (!error) {
        setAside_ = aside;
        std::fprintf(stderr, "Settings file %s could not be read; kept as %s, starting empty.\n",
                     path_.c_str(), aside.c_str());
    } else {
        std::fprintf(stderr, "Settings file %s could not be read or moved aside: %s\n",
                     path_.c_str(), error.message().c_str());
    }
}

std::optional<PropertyValue> FileUserDefaults::object(std::string_view key) const {
    std::lock_guard guard(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileUserDefaults::changed() {
    ++version_;
    wake_.notify_all();
}

void FileUserDefaults::set(std::string_view key, PropertyValue value) {
    std::lock_guard guard(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
    changed();
}

void FileUserDefaults::remove(std::string_view key) {
    std::lock_guard guard(mutex_);
    if (auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
        changed();
    }
}

void FileUserDefaults::retryFailedWrite() {
    // A failed write leaves its changes pending; forgetting the failure makes the writer try
    // again, so that a disk that was full or a folder that was missing does not lose them.
    if (failedVersion_ > writtenVersion_) {
        failedVersion_ = writtenVersion_;
        wake_.notify_all();
    }
}

bool FileUserDefaults::synchronize() {
    std::unique_lock lock(mutex_);
    retryFailedWrite();
    const auto wanted = version_;
    written_.wait(lock, [&] { return writtenVersion_ >= wanted || failedVersion_ >= wanted; });
    return writtenVersion_ >= wanted;
}

void FileUserDefaults::writerMain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] {
            return stopping_ || version_ > std::max(writtenVersion_, failedVersion_);
        });
        if (version_ <= std::max(writtenVersion_, failedVersion_)) break;  // stopping, all written
        const auto version = version_;
        const std::string contents = encode(values_);
        lock.unlock();
        const bool ok = writeFile(contents);
        lock.lock();
        (ok ? writtenVersion_ : failedVersion_) = version;
        written_.notify_all();
    }
}

bool FileUserDefaults::writeFile(const std::string& contents) {
    if (auto failure = writeFileAtomically(path_, contents, 0600, options_.beforeReplace)) {
        std::fprintf(stderr, "Could not write settings: %s\n", failure->c_str());
        return false;
    }
    return true;
}

}  // namespace clikora::platform::linux
