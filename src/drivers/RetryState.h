#pragma once

#include <cstdint>
#include <optional>

namespace clikora {

// The back-off of one kind of periodic device read, in seconds of the driver's clock: the
// normal interval while reads succeed; after failures 5, 10, 20, 40, then every 60 s, until a
// read succeeds again.
struct RetryState {
    std::int64_t failureCount = 0;
    std::optional<double> retryAfter;

    bool shouldAttempt(std::optional<double> lastAttempt, double interval, double now) const;
    void recordSuccess();
    void recordFailure(double at);
};

}  // namespace clikora
