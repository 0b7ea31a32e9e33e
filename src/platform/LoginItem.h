#pragma once

#include <optional>
#include <string>

namespace clikora::platform {

// The reason a service call failed.
struct ServiceError {
    // The kind of error.
    std::string typeName;
    // Readable, for the console; a path in it is shown from the home folder.
    std::string description;
    // Why it failed without any path or other detail of the user's machine, so a report may
    // carry it; empty when there is nothing more to say than the kind.
    std::string reason;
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
