#pragma once

#include "platform/QueuedRunLoop.h"

namespace clikora::ui {

// The main run loop on Qt's event loop, so that the window, the tray and the core share one loop.
// Work posted from any thread is queued here and a single Qt event per batch wakes the loop; the
// timers of the platform layer run on the clock service and post into this queue. Made on the
// thread that owns the QApplication, after it.
class QtRunLoop final : public platform::QueuedRunLoop {
public:
    explicit QtRunLoop(platform::Clock& clock);
    ~QtRunLoop() override;

    // On the owning thread: runs Qt's event loop until `stop()`. The exit status of the loop.
    int run();
    // Ends `run()`; callable from any thread.
    void stop();
    // On the owning thread: runs work and Qt's events until `predicate` holds or `timeout` real
    // seconds pass without it; sleeps in Qt's event wait meanwhile. Returns the last value of
    // `predicate`. Time on a virtual clock does not move here.
    bool runUntil(const std::function<bool()>& predicate, double timeout = 5.0);

private:
    class Receiver;
    friend class Receiver;

    void* prepareWakeLocked() override;
    void wakeOwner(void* wake) override;

    // One wake-up event is in Qt's queue; posts until it is handled need no other.
    bool wakePending_ = false;
    Receiver* receiver_ = nullptr;
};

}  // namespace clikora::ui
