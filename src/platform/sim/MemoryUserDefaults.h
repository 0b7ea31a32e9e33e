#pragma once

#include <map>
#include <mutex>

#include "platform/UserDefaults.h"

namespace clikora::platform::sim {

// User defaults that live in memory only. Produced values are built when they are read.
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<PropertyValue> object(std::string_view key) const override;
    void set(std::string_view key, PropertyValue value) override;
    void remove(std::string_view key) override;
    void setProduced(std::string_view key, Producer produce) override;

    std::map<std::string, PropertyValue, std::less<>> snapshot() const;

private:
    // With mutex_ held.
    void produce(std::map<std::string, Producer, std::less<>>::iterator pending) const;

    mutable std::mutex mutex_;
    mutable std::map<std::string, PropertyValue, std::less<>> values_;
    // Entries stay once made (an empty producer: nothing pending), so that a key produced per
    // click costs no map node per click.
    mutable std::map<std::string, Producer, std::less<>> pending_;
};

}  // namespace clikora::platform::sim
