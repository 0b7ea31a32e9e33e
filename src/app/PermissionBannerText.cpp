#include "app/PermissionBannerText.h"

#include "settings/Config.h"

namespace clikora {

std::string PermissionBannerText::message() {
    return "Grant access so " + std::string(Config::appName) + " can monitor mouse input.";
}

std::string PermissionBannerText::guideMessage(const std::optional<std::string>& grantCommand) {
    const std::string name(Config::appName);
    const std::string install =
        grantCommand ? "Install the rule once:\n\n    " + *grantCommand
                     : "Install the rule once, from " + name +
                           "'s source folder:\n\n    sudo scripts/install-udev-rules.sh";
    return "On Linux, " + name +
           " needs to read your mice and to write to /dev/uinput. A udev rule grants this to the "
           "user logged in at the computer, without opening the devices to anyone else.\n\n" +
           install +
           "\n\nThe script puts the rules where udev reads them and applies them to the devices "
           "present. Then press Check. If access is still missing, log out and in again.";
}

}  // namespace clikora
