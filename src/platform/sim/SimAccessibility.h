#pragma once

#include <atomic>

#include "platform/Accessibility.h"

namespace clikora::platform::sim {

// A permission a test grants or withdraws; counts the checks that asked for a prompt.
class SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(bool trusted = true) : trusted_(trusted) {}

    bool isProcessTrusted(bool prompt) override {
        if (prompt) ++promptCount_;
        return trusted_;
    }

    void setTrusted(bool trusted) { trusted_ = trusted; }
    int promptCount() const { return promptCount_; }

private:
    std::atomic<bool> trusted_;
    std::atomic<int> promptCount_{0};
};

}  // namespace clikora::platform::sim
