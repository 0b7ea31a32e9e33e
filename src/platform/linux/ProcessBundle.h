#pragma once

#include <map>

#include "platform/Bundle.h"

namespace clikora::platform::linux {

// The running program's bundle: resources found through $CLIKORA_RESOURCES_DIR, else where
// the program's files are (a "resources" folder beside it when built, share/clikora installed);
// information keys from resources/Info.json; the real environment; the OS version from os-release
// and uname.
class ProcessBundle final : public Bundle {
public:
    ProcessBundle();
    explicit ProcessBundle(std::filesystem::path resourcesPath);

    std::filesystem::path resourcesPath() const override { return resources_; }
    std::optional<PropertyValue> infoValue(std::string_view key) const override;
    std::optional<std::string> environmentValue(std::string_view name) const override;
    std::string operatingSystemName() const override { return "Linux"; }
    std::string operatingSystemVersionString() const override;
    OperatingSystemVersion operatingSystemVersion() const override;
    // Found beside the running program each time: asked only when the user asks how to grant.
    std::optional<std::string> accessGrantCommand() const override;

    // Reads an information dictionary from JSON text; null members count as absent.
    static std::map<std::string, PropertyValue, std::less<>> parseInfo(const std::string& json);
    // The leading numbers of a kernel release ("6.1.0-18-amd64"); a missing number is 0.
    static OperatingSystemVersion kernelReleaseVersion(std::string_view release);

private:
    std::filesystem::path resources_;
    std::map<std::string, PropertyValue, std::less<>> info_;
};

}  // namespace clikora::platform::linux
