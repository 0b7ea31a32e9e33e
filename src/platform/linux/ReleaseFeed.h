#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clikora::platform::linux {

// The newest release as the release feed announces it, a small JSON object:
// {"version": "12", "shortVersionString": "1.2.0"}. `version` is compared with the bundle's
// "CFBundleVersion" (dot-separated numbers); `shortVersionString` is what the user sees, the
// version itself when absent. The feed comes from the network: its size, nesting, texts and
// numbers are bounded, and anything else is no release.
struct ReleaseFeed {
    static constexpr std::size_t maxBytes = 16 * 1024;
    static constexpr std::size_t maxDepth = 4;
    static constexpr std::size_t maxVersionParts = 8;
    static constexpr std::size_t maxShortVersionLength = 64;

    std::vector<unsigned long> version;
    std::string shortVersionString;

    static std::optional<ReleaseFeed> parse(std::string_view text);
    // Dot-separated numbers of up to nine digits each; none for anything else.
    static std::optional<std::vector<unsigned long>> parseVersion(std::string_view text);
    // True when `version` comes after `current` (missing parts count as 0).
    bool isNewerThan(const std::vector<unsigned long>& current) const;
};

}  // namespace clikora::platform::linux
