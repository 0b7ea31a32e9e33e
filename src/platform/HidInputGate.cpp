#include "platform/HidInputGate.h"

namespace clikora::platform {

HidInputGate::HidInputGate(RunLoop& mainLoop) : mainLoop_(mainLoop) {}

bool HidInputGate::opened() {
    std::lock_guard lock(state_->mutex);
    return state_->openCount++ == 0;
}

bool HidInputGate::closed() {
    std::lock_guard lock(state_->mutex);
    if (state_->openCount == 0) return false;
    return --state_->openCount == 0;
}

int HidInputGate::openCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->openCount;
}

void HidInputGate::setScheduled(bool scheduled) {
    std::lock_guard lock(state_->mutex);
    state_->scheduled = scheduled;
}

bool HidInputGate::isScheduled() const {
    std::lock_guard lock(state_->mutex);
    return state_->scheduled;
}

void HidInputGate::setCallback(HidDevice::InputReportCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->callback = std::move(callback);
}

bool HidInputGate::hasCallback() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<bool>(state_->callback);
}

void HidInputGate::detach() {
    std::lock_guard lock(state_->mutex);
    state_->attached = false;
}

bool HidInputGate::isAttached() const {
    std::lock_guard lock(state_->mutex);
    return state_->attached;
}

void HidInputGate::deliver(std::uint32_t reportID, Bytes bytes) {
    std::weak_ptr<State> weak = state_;
    mainLoop_.post([weak, reportID, bytes = std::move(bytes)] {
        const auto state = weak.lock();
        if (!state) return;
        HidDevice::InputReportCallback callback;
        {
            std::lock_guard lock(state->mutex);
            if (!state->attached || state->openCount == 0 || !state->scheduled) return;
            callback = state->callback;
        }
        if (callback) callback(HidStatus::success, reportID, bytes);
    });
}

}  // namespace clikora::platform
