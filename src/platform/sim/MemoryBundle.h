#pragma once

#include <map>
#include <mutex>

#include "platform/Bundle.h"

namespace clikora::platform::sim {

// A bundle whose information keys, environment, OS version and grant command a test sets.
class MemoryBundle final : public Bundle {
public:
    MemoryBundle();

    std::filesystem::path resourcesPath() const override;
    std::optional<PropertyValue> infoValue(std::string_view key) const override;
    std::optional<std::string> environmentValue(std::string_view name) const override;
    std::string operatingSystemName() const override { return "Linux"; }
    std::string operatingSystemVersionString() const override;
    OperatingSystemVersion operatingSystemVersion() const override;
    std::optional<std::string> accessGrantCommand() const override;

    void setResourcesPath(std::filesystem::path path);
    void setInfo(std::string key, PropertyValue value);
    void removeInfo(std::string_view key);
    void setEnvironment(std::string name, std::string value);
    void unsetEnvironment(std::string_view name);
    void setOperatingSystemVersion(std::string text);
    void setOperatingSystemVersion(OperatingSystemVersion numbers);
    void setAccessGrantCommand(std::optional<std::string> command);

private:
    mutable std::mutex mutex_;
    std::filesystem::path resources_;
    std::map<std::string, PropertyValue, std::less<>> info_;
    std::map<std::string, std::string, std::less<>> environment_;
    std::string osVersion_ = "Simulated OS 1.0";
    OperatingSystemVersion osNumbers_{1, 0, 0};
    std::optional<std::string> accessGrantCommand_;
};

}  // namespace clikora::platform::sim
