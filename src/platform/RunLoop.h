#pragma once

#include "platform/Executor.h"

namespace clikora::platform {

// The main run loop: the thread that owns the stores, the event dispatch and the device
// callbacks. Work posted from any thread runs there in order. The application's own loop
// (ThreadRunLoop without a window and in the tests, QtRunLoop with one) implements this.
class RunLoop : public Executor {
public:
    // True on the thread that runs this loop.
    bool isCurrent() const override = 0;
};

}  // namespace clikora::platform
