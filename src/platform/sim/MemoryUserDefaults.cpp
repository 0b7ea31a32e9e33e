#include "platform/sim/MemoryUserDefaults.h"

namespace clikora::platform::sim {

std::optional<PropertyValue> MemoryUserDefaults::object(std::string_view key) const {
    std::lock_guard guard(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryUserDefaults::set(std::string_view key, PropertyValue value) {
    std::lock_guard guard(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
}

void MemoryUserDefaults::remove(std::string_view key) {
    std::lock_guard guard(mutex_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

std::map<std::string, PropertyValue, std::less<>> MemoryUserDefaults::snapshot() const {
    std::lock_guard guard(mutex_);
    return values_;
}

}  // namespace clikora::platform::sim
