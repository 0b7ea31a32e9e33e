#include "platform/linux/ReleaseFeed.h"

#include <nlohmann/json.hpp>

namespace clikora::platform::linux {

namespace {

// The parser keeps its own stack, but a deep value still costs: refuse it before parsing.
bool nestsWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool isShownText(std::string_view text) {
    if (text.empty() || text.size() > ReleaseFeed::maxShortVersionLength) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<unsigned long>> ReleaseFeed::parseVersion(std::string_view text) {
    std::vector<unsigned long> parts;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = at;
        unsigned long value = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 9) {
            value = value * 10 + static_cast<unsigned long>(text[end] - '0');
            ++end;
        }
        if (end == at || parts.size() == maxVersionParts) return std::nullopt;
        parts.push_back(value);
        if (end == text.size()) return parts;
        if (text[end] != '.') return std::nullopt;
        at = end + 1;
    }
}

std::optional<ReleaseFeed> ReleaseFeed::parse(std::string_view text) {
    if (text.size() > maxBytes || !nestsWithin(text, maxDepth)) return std::nullopt;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto version = json.find("version");
    if (version == json.end() || !version->is_string()) return std::nullopt;
    const auto& versionText = version->get_ref<const std::string&>();
    ReleaseFeed feed;
    auto parts = parseVersion(versionText);
    if (!parts) return std::nullopt;
    feed.version = std::move(*parts);
    feed.shortVersionString = versionText;
    if (const auto shown = json.find("shortVersionString"); shown != json.end()) {
        if (!shown->is_string() || !isShownText(shown->get_ref<const std::string&>())) {
            return std::nullopt;
        }
        feed.shortVersionString = shown->get<std::string>();
    }
    return feed;
}

bool ReleaseFeed::isNewerThan(const std::vector<unsigned long>& current) const {
    const std::size_t count = std::max(version.size(), current.size());
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned long mine = i < version.size() ? version[i] : 0;
        const unsigned long theirs = i < current.size() ? current[i] : 0;
        if (mine != theirs) return mine > theirs;
    }
    return false;
}

}  // namespace clikora::platform::linux
