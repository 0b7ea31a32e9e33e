#include "platform/Clock.h"

namespace clikora::platform {

void Clock::sleepFor(double seconds) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    waitFor(lock, cv, seconds, [] { return false; });
}

}  // namespace clikora::platform
