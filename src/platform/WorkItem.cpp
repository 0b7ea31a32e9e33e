#include "platform/WorkItem.h"

namespace clikora::platform {

WorkItem WorkItem::make(std::function<void()> work) {
    WorkItem item;
    item.state_ = std::make_shared<State>();
    item.state_->work = std::move(work);
    return item;
}

void WorkItem::cancel() const {
    if (!state_ || state_->cancelled.exchange(true)) return;
    if (state_->onCancel) state_->onCancel();
}

bool WorkItem::isCancelled() const {
    return state_ && state_->cancelled.load();
}

void WorkItem::setOnCancel(std::function<void()> onCancel) const {
    if (state_) state_->onCancel = std::move(onCancel);
}

std::function<void()> WorkItem::runner() const {
    return [state = state_] {
        if (state && !state->cancelled.load() && state->work) state->work();
    };
}

}  // namespace clikora::platform
