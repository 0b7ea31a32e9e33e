#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/MemoryUserDefaults.h"

namespace clikora::testing {

// In-memory defaults that also remember every write and removal, in order.
class RecordingUserDefaults final : public platform::UserDefaults {
public:
    struct Write {
        std::string key;
        std::optional<platform::PropertyValue> value;  // none: removed
    };

    std::optional<platform::PropertyValue> object(std::string_view key) const override {
        return store_.object(key);
    }
    void set(std::string_view key, platform::PropertyValue value) override {
        {
            std::lock_guard guard(mutex_);
            writes_.push_back({std::string(key), value});
        }
        store_.set(key, std::move(value));
    }
    void remove(std::string_view key) override {
        {
            std::lock_guard guard(mutex_);
            writes_.push_back({std::string(key), std::nullopt});
        }
        store_.remove(key);
    }

    // Answers what a test set: whether the writes so far reached their storage.
    bool synchronize() override {
        ++synchronizations;
        return synchronizeSucceeds;
    }
    bool synchronizeSucceeds = true;
    int synchronizations = 0;

    std::vector<Write> writes() const {
        std::lock_guard guard(mutex_);
        return writes_;
    }
    std::vector<Write> writesOf(std::string_view key) const {
        std::lock_guard guard(mutex_);
        std::vector<Write> found;
        for (const auto& w : writes_) {
            if (w.key == key) found.push_back(w);
        }
        return found;
    }
    void clearWrites() {
        std::lock_guard guard(mutex_);
        writes_.clear();
    }

private:
    platform::sim::MemoryUserDefaults store_;
    mutable std::mutex mutex_;
    std::vector<Write> writes_;
};

}  // namespace clikora::testing
