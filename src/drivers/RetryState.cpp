#include "drivers/RetryState.h"

#include <algorithm>
#include <cmath>

namespace clikora {

namespace {
constexpr std::int64_t kMostCounted = 5;
constexpr double kFirstWait = 5;
constexpr double kLongestWait = 60;
}  // namespace

bool RetryState::shouldAttempt(std::optional<double> lastAttempt, double interval,
                               double now) const {
    if (failureCount > 0) return !retryAfter || now >= *retryAfter;
    return !lastAttempt || now - *lastAttempt >= interval;
}

void RetryState::recordSuccess() {
    failureCount = 0;
    retryAfter.reset();
}

void RetryState::recordFailure(double at) {
    failureCount = std::min(failureCount + 1, kMostCounted);
    const double wait = kFirstWait * std::ldexp(1.0, int(failureCount - 1));
    retryAfter = at + std::min(kLongestWait, wait);
}

}  // namespace clikora
