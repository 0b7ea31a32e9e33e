#include "state/MouseActivityInbox.h"

#include <utility>

namespace clikora {

MouseActivityInbox::MouseActivityInbox(Token, platform::RunLoop& mainLoop, Sink sink)
    : mainLoop_(mainLoop), sink_(std::move(sink)) {}

std::shared_ptr<MouseActivityInbox> MouseActivityInbox::make(platform::RunLoop& mainLoop,
                                                             Sink sink) {
    return std::make_shared<MouseActivityInbox>(Token{}, mainLoop, std::move(sink));
}

bool MouseActivityInbox::push(const MouseActivityEvent& event) {
    bool wake = false;
    {
        std::lock_guard guard(mutex_);
        if (size_ == capacity) return false;
        ring_[(head_ + size_) % capacity] = event;
        ++size_;
        if (!drainPosted_) {
            drainPosted_ = wake = true;
            keepAlive_ = shared_from_this();
        }
    }
    if (wake) mainLoop_.post([this] { drain(); });
    return true;
}

void MouseActivityInbox::close() {
    sink_ = nullptr;
}

void MouseActivityInbox::drain() {
    std::shared_ptr<MouseActivityInbox> keepAlive;
    for (;;) {
        MouseActivityEvent event;
        {
            std::lock_guard guard(mutex_);
            if (size_ == 0) {
                // Reports pushed from now on post a drain of their own.
                drainPosted_ = false;
                keepAlive = std::move(keepAlive_);
                break;
            }
            event = ring_[head_];
            head_ = (head_ + 1) % capacity;
            --size_;
        }
        if (sink_) sink_(event);
    }
}

}  // namespace clikora
