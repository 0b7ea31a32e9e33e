#pragma once

#include <functional>

namespace clikora::platform {

// A frame callback at the display's refresh rate, on a thread of the clock's own, running only
// between start() and stop(). It stands in for a display link.
class FrameClock {
public:
    virtual ~FrameClock() = default;

    // Called once per frame on the clock's thread. Set it while the clock is stopped.
    virtual void setFrameCallback(std::function<void()> callback) = 0;
    // Starts the frames; false when the clock cannot run. Starting a running clock does nothing.
    virtual bool start() = 0;
    // Stops the frames. Called from another thread it returns once a frame in progress has
    // finished, so no frame runs after it; called from inside a frame it returns at once.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

}  // namespace clikora::platform
