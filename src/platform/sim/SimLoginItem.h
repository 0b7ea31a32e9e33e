#pragma once

#include <vector>

#include "platform/LoginItem.h"

namespace clikora::platform::sim {

// A login item whose status a test sets; records register and unregister calls and can make
// them fail.
class SimLoginItem final : public LoginItem {
public:
    enum class Call { registerItem, unregisterItem };

    bool isAvailable() const override { return available_; }
    Status status() const override { return status_; }
    std::optional<ServiceError> registerItem() override {
        calls_.push_back(Call::registerItem);
        if (failure_) return failure_;
        status_ = Status::enabled;
        return std::nullopt;
    }
    std::optional<ServiceError> unregisterItem() override {
        calls_.push_back(Call::unregisterItem);
        if (failure_) return failure_;
        status_ = Status::notRegistered;
        return std::nullopt;
    }

    void setAvailable(bool available) { available_ = available; }
    void setStatus(Status status) { status_ = status; }
    void failWith(std::optional<ServiceError> failure) { failure_ = std::move(failure); }
    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    bool available_ = true;
    Status status_ = Status::notRegistered;
    std::optional<ServiceError> failure_;
    std::vector<Call> calls_;
};

}  // namespace clikora::platform::sim
