#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clikora {

// The texts of the banner shown while the input permission is missing.
struct PermissionBannerText {
    static constexpr std::string_view title = "Accessibility Access Needed";
    static constexpr std::string_view settingsButton = "Settings";
    static constexpr std::string_view checkButton = "Check";
    // Under the message once "Check" has found the access still missing.
    static constexpr std::string_view stillMissing =
        "Access is still missing. \"Settings\" tells how to grant it.";

    // "Grant access so " + the application's name + " can monitor mouse input."
    static std::string message();

    // On Linux the permission is access to the input devices, granted by a udev rule rather
    // than in a settings pane: the banner's "Settings" explains how to install it, with the
    // platform's command for it (the bundle's `accessGrantCommand`). Without one, the script
    // is named as it stands in the source folder.
    static constexpr std::string_view guideTitle = "Grant Input Device Access";
    static std::string guideMessage(const std::optional<std::string>& grantCommand);
};

}  // namespace clikora
