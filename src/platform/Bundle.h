#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PropertyValue.h"

namespace clikora::platform {

// The running system's version numbers.
struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;
    bool operator==(const OperatingSystemVersion&) const = default;
};

// The application bundle and its process: resources, information keys, environment.
class Bundle {
public:
    virtual ~Bundle() = default;

    // The folder of the shipped resources (catalog, icons, Info.json).
    virtual std::filesystem::path resourcesPath() const = 0;
    // A key of the bundle's information dictionary; absent when the key is missing or null.
    virtual std::optional<PropertyValue> infoValue(std::string_view key) const = 0;
    // An environment variable of the process; absent when unset.
    virtual std::optional<std::string> environmentValue(std::string_view name) const = 0;
    // The operating system's name ("Linux") and its human-readable version text.
    virtual std::string operatingSystemName() const = 0;
    virtual std::string operatingSystemVersionString() const = 0;
    // The system's major, minor and patch numbers; on Linux, the running kernel's.
    virtual OperatingSystemVersion operatingSystemVersion() const = 0;
    // The command the user runs to grant the input permission where no settings pane does (on
    // Linux the udev rules' installer under sudo); absent when none is known.
    virtual std::optional<std::string> accessGrantCommand() const = 0;

    // The path of a resource "<name>.<type>" when it exists.
    std::optional<std::filesystem::path> resourcePath(std::string_view name,
                                                      std::string_view type) const;
};

}  // namespace clikora::platform
