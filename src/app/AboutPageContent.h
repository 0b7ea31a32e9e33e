#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace clikora {

namespace platform {
class Bundle;
}

// The About page's texts and links.
namespace about {

struct Link {
    std::string_view title;
    std::string_view icon;
    std::string url;
};

// The five rows that open the product web site, in their order.
std::array<Link, 5> links();

// "Version <short> (<build>)", "Unknown" and "?" standing in for a missing or non-text key;
// neither value is trimmed.
std::string versionText(const platform::Bundle& bundle);

// The second line of the update row, absent while no update is known (an empty version counts
// as known).
std::optional<std::string> updateLine(const std::optional<std::string>& availableVersion);

// What the page says when the browser could not be asked to open a link.
inline constexpr std::string_view linkFailedTitle = "Couldn\u2019t Open Link";
std::string linkFailedMessage(std::string_view url);

}  // namespace about
}  // namespace clikora
