#include "platform/sim/MemoryUserDefaults.h"

#include <utility>

namespace clikora::platform::sim {

void MemoryUserDefaults::produce(
    std::map<std::string, Producer, std::less<>>::iterator pending) const {
    if (!pending->second) return;
    auto producer = std::exchange(pending->second, nullptr);
    if (auto value = producer()) values_.insert_or_assign(pending->first, std::move(*value));
}

std::optional<PropertyValue> MemoryUserDefaults::object(std::string_view key) const {
    std::lock_guard guard(mutex_);
    if (auto pending = pending_.find(key); pending != pending_.end()) produce(pending);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryUserDefaults::set(std::string_view key, PropertyValue value) {
    std::lock_guard guard(mutex_);
    if (auto pending = pending_.find(key); pending != pending_.end()) pending->second = nullptr;
    values_.insert_or_assign(std::string(key), std::move(value));
}

void MemoryUserDefaults::remove(std::string_view key) {
    std::lock_guard guard(mutex_);
    if (auto pending = pending_.find(key); pending != pending_.end()) pending->second = nullptr;
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

void MemoryUserDefaults::setProduced(std::string_view key, Producer produce) {
    std::lock_guard guard(mutex_);
    if (auto pending = pending_.find(key); pending != pending_.end()) {
        pending->second = std::move(produce);
    } else {
        pending_.emplace(std::string(key), std::move(produce));
    }
}

std::map<std::string, PropertyValue, std::less<>> MemoryUserDefaults::snapshot() const {
    std::lock_guard guard(mutex_);
    for (auto pending = pending_.begin(); pending != pending_.end(); ++pending) produce(pending);
    return values_;
}

}  // namespace clikora::platform::sim
