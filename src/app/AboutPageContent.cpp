#include "app/AboutPageContent.h"

#include "platform/Bundle.h"
#include "settings/Config.h"

namespace clikora::about {

namespace {
std::string infoText(const platform::Bundle& bundle, std::string_view key,
                     std::string_view fallback) {
    const auto value = bundle.infoValue(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string(fallback);
}
}  // namespace

std::array<Link, 5> links() {
    const std::string site(Config::websiteURL);
    return {{
        {"Official Website", "globe", site},
        {"Report Issue", "exclamationmark.bubble", site + "/report-issue?type=issue"},
        {"Request Feature", "sparkles", site + "/report-issue?type=feature"},
        {"Contact Support", "envelope", site + "/#contact"},
        {"Terms of Service", "doc.text", site + "/tos"},
    }};
}

std::string versionText(const platform::Bundle& bundle) {
    return "Version " + infoText(bundle, "CFBundleShortVersionString", "Unknown") + " (" +
           infoText(bundle, "CFBundleVersion", "?") + ")";
}

std::optional<std::string> updateLine(const std::optional<std::string>& availableVersion) {
    if (!availableVersion) return std::nullopt;
    return "New version " + *availableVersion + " available";
}

std::string linkFailedMessage(std::string_view url) {
    return "The browser could not be opened for " + std::string(url) + ".";
}

}  // namespace clikora::about
