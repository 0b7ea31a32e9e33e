#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/RunLoop.h"
#include "settings/MouseActivityEvent.h"

namespace clikora {

// Carries activity reports from the thread of the taps to the main loop without an allocation
// per report: reports wait in a ring made up front, and the main loop is woken once for all
// that arrive before it runs. A full ring drops the newest report, so a main loop stalled for
// `capacity` clicks loses the clicks that come after, and those waiting keep their order.
class MouseActivityInbox : public std::enable_shared_from_this<MouseActivityInbox> {
public:
    static constexpr std::size_t capacity = 256;
    using Sink = std::function<void(const MouseActivityEvent&)>;

    // `sink` hears every report kept, in the order pushed, on `mainLoop`.
    static std::shared_ptr<MouseActivityInbox> make(platform::RunLoop& mainLoop, Sink sink);

    // Any thread. False when the ring is full and the report is dropped.
    bool push(const MouseActivityEvent& event);
    // On the main loop: nothing reaches the sink after this.
    void close();

private:
    struct Token {};

public:
    MouseActivityInbox(Token, platform::RunLoop& mainLoop, Sink sink);

private:
    void drain();

    platform::RunLoop& mainLoop_;
    Sink sink_;  // main loop only

    std::mutex mutex_;
    std::array<MouseActivityEvent, capacity> ring_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    bool drainPosted_ = false;
    // Set while a drain is posted: the posted work holds a plain pointer (a capture with a
    // count would make every post allocate), so the inbox keeps itself alive until it runs.
    std::shared_ptr<MouseActivityInbox> keepAlive_;
};

}  // namespace clikora
