#pragma once

#include <optional>

namespace clikora {

// The back-off of one kind of periodic device read. Times are seconds of the driver's clock.
// Successive failures wait 5, 10, 20, 40, then 60 s; the normal interval applies again only
// after a success.
struct RetryState {
    int failureCount = 0;
    std::optional<double> retryAfter;

    bool shouldAttempt(std::optional<double> lastAttempt, double interval, double now) const;
    void recordSuccess();
    void recordFailure(double at);
};

}  // namespace clikora
