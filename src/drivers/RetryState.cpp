#include "drivers/RetryState.h"

#include <algorithm>

namespace clikora {

namespace {
constexpr int kMostFailuresCounted = 5;
constexpr double kFirstBackOff = 5;
constexpr double kLongestBackOff = 60;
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
    failureCount = std::min(failureCount + 1, kMostFailuresCounted);
    const double backOff = kFirstBackOff * static_cast<double>(1 << (failureCount - 1));
    retryAfter = at + std::min(kLongestBackOff, backOff);
}

}  // namespace clikora
