#include "app/SettingsFileNotice.h"

#include "platform/linux/FileUserDefaults.h"
#include "platform/linux/XdgPaths.h"
#include "settings/Config.h"

namespace clikora {

SettingsFileNotice SettingsFileNotice::make(const std::string& keptAs, bool whole,
                                            const std::string& reason) {
    const std::string app(Config::appName);
    if (whole) {
        return {std::string(resetTitle),
                app + " could not read its settings file (" + reason +
                    ") and started with default settings. The file was kept as " + keptAs + "."};
    }
    return {std::string(partTitle), app + " could not read all of its settings file (" + reason +
                                        ") and started without those settings. The original "
                                        "file was kept as " +
                                        keptAs + "."};
}

std::optional<SettingsFileNotice> SettingsFileNotice::of(
    const platform::linux::FileUserDefaults& file) {
    const auto& kept = file.setAsidePath();
    if (!kept) return std::nullopt;
    return make(platform::linux::homeRelative(*kept), file.setAsideWhole(), file.setAsideReason());
}

SettingsFileNotice SettingsFileNotice::unsaved(const std::string& problem) {
    return {std::string(unsavedTitle), problem + ". " + std::string(Config::appName) +
                                           " runs without saving its settings: changes of this "
                                           "run are lost."};
}

}  // namespace clikora
