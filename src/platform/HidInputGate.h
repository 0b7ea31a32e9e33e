#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/HidDevice.h"
#include "platform/RunLoop.h"

namespace clikora::platform {

// What a HID device backend keeps to hand its input reports to whoever uses the device: how
// often it is open, whether it is scheduled on the main run loop, whether it is still attached,
// and the callback. A report is checked when it arrives on the main run loop, so a user that
// closed, unscheduled or lost the device meanwhile hears nothing. Thread-safe; a backend that
// guards more state with a lock of its own calls in while holding it.
class HidInputGate {
public:
    // `mainLoop` must outlive the gate and the reports it posts.
    explicit HidInputGate(RunLoop& mainLoop);

    // Counts an opening; true for the first of a run.
    bool opened();
    // Counts a closing; true when it closed the last opening, false when none was open or
    // others remain.
    bool closed();
    int openCount() const;

    void setScheduled(bool scheduled);
    bool isScheduled() const;
    void setCallback(HidDevice::InputReportCallback callback);
    bool hasCallback() const;

    // The device went away: no report reaches the callback from now on.
    void detach();
    bool isAttached() const;

    // Hands a report to the callback on the main run loop, if the device is then still
    // attached, open and scheduled. Any thread.
    void deliver(std::uint32_t reportID, Bytes bytes);

private:
    struct State {
        mutable std::mutex mutex;
        int openCount = 0;
        bool scheduled = false;
        bool attached = true;
        HidDevice::InputReportCallback callback;
    };
    RunLoop& mainLoop_;
    // Shared with reports on their way, which may outlive the device.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace clikora::platform
