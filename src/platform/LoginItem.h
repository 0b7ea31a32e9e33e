#pragma once

#include <optional>
#include <string>

namespace clikora::platform {

// The reason a service call failed: the kind of error and a readable description.
struct ServiceError {
    std::string typeName;
    std::string description;
};

// The application as an item started at login.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;
    // False where the platform offers no login item at all.
    virtual bool isAvailable() const = 0;
    virtual Status status() const = 0;
    // None on success.
    virtual std::optional<ServiceError> registerItem() = 0;
    virtual std::optional<ServiceError> unregisterItem() = 0;
};

}  // namespace clikora::platform
