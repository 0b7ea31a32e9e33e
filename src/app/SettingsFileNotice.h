#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clikora::platform::linux {
class FileUserDefaults;
}

namespace clikora {

// What the window tells the user once when the start kept the settings file aside: what was
// not read and where the file now is. (Standard error says it too, but a program started from
// the desktop has no one reading that.)
struct SettingsFileNotice {
    static constexpr std::string_view resetTitle = "Settings Could Not Be Read";
    static constexpr std::string_view partTitle = "Some Settings Could Not Be Read";
    static constexpr std::string_view unsavedTitle = "Settings Cannot Be Saved";

    std::string title;
    std::string message;

    // `keptAs` as the user should read it; `whole` when none of the file was read, `reason`
    // what could not be read.
    static SettingsFileNotice make(const std::string& keptAs, bool whole,
                                   const std::string& reason);
    // None when the start read the file whole (or found none).
    static std::optional<SettingsFileNotice> of(const platform::linux::FileUserDefaults& file);
    // A run whose settings folder cannot be written: `problem` says why.
    static SettingsFileNotice unsaved(const std::string& problem);

    bool operator==(const SettingsFileNotice&) const = default;
};

}  // namespace clikora
