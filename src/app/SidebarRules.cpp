#include "app/SidebarRules.h"

#include "platform/Bundle.h"

namespace clikora {

std::optional<double> SidebarWidths::correction(double width) const {
    if (width <= 0) return std::nullopt;
    if (width < minimumWidth || width > maximumWidth) return defaultWidth;
    return std::nullopt;
}

bool showsUpdateMark(MainSection section, const std::optional<std::string>& availableVersion) {
    return section == MainSection::about && availableVersion.has_value();
}

std::string appShortVersionText(const platform::Bundle& bundle) {
    std::string version = "Unknown";
    if (auto value = bundle.infoValue("CFBundleShortVersionString")) {
        if (const auto* text = value->asString()) version = *text;
    }
    return "Version " + version;
}

}  // namespace clikora
