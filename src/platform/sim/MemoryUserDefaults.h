#pragma once

#include <map>
#include <mutex>

#include "platform/UserDefaults.h"

namespace clikora::platform::sim {

// User defaults that live in memory only.
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<PropertyValue> object(std::string_view key) const override;
    void set(std::string_view key, PropertyValue value) override;
    void remove(std::string_view key) override;

    std::map<std::string, PropertyValue, std::less<>> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PropertyValue, std::less<>> values_;
};

}  // namespace clikora::platform::sim
