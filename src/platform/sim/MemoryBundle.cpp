#include "platform/sim/MemoryBundle.h"

namespace clikora::platform::sim {

MemoryBundle::MemoryBundle() : resources_(std::filesystem::current_path() / "resources") {}

std::filesystem::path MemoryBundle::resourcesPath() const {
    std::lock_guard guard(mutex_);
    return resources_;
}

std::optional<PropertyValue> MemoryBundle::infoValue(std::string_view key) const {
    std::lock_guard guard(mutex_);
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> MemoryBundle::environmentValue(std::string_view name) const {
    std::lock_guard guard(mutex_);
    auto it = environment_.find(name);
    if (it == environment_.end()) return std::nullopt;
    return it->second;
}

std::string MemoryBundle::operatingSystemVersionString() const {
    std::lock_guard guard(mutex_);
    return osVersion_;
}

OperatingSystemVersion MemoryBundle::operatingSystemVersion() const {
    std::lock_guard guard(mutex_);
    return osNumbers_;
}

std::optional<std::string> MemoryBundle::accessGrantCommand() const {
    std::lock_guard guard(mutex_);
    return accessGrantCommand_;
}

void MemoryBundle::setResourcesPath(std::filesystem::path path) {
    std::lock_guard guard(mutex_);
    resources_ = std::move(path);
}

void MemoryBundle::setInfo(std::string key, PropertyValue value) {
    std::lock_guard guard(mutex_);
    info_.insert_or_assign(std::move(key), std::move(value));
}

void MemoryBundle::removeInfo(std::string_view key) {
    std::lock_guard guard(mutex_);
    if (auto it = info_.find(key); it != info_.end()) info_.erase(it);
}

void MemoryBundle::setEnvironment(std::string name, std::string value) {
    std::lock_guard guard(mutex_);
    environment_.insert_or_assign(std::move(name), std::move(value));
}

void MemoryBundle::unsetEnvironment(std::string_view name) {
    std::lock_guard guard(mutex_);
    if (auto it = environment_.find(name); it != environment_.end()) environment_.erase(it);
}

void MemoryBundle::setOperatingSystemVersion(std::string text) {
    std::lock_guard guard(mutex_);
    osVersion_ = std::move(text);
}

void MemoryBundle::setOperatingSystemVersion(OperatingSystemVersion numbers) {
    std::lock_guard guard(mutex_);
    osNumbers_ = numbers;
}

void MemoryBundle::setAccessGrantCommand(std::optional<std::string> command) {
    std::lock_guard guard(mutex_);
    accessGrantCommand_ = std::move(command);
}

}  // namespace clikora::platform::sim
