#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/EventServices.h"
#include "platform/SerialQueue.h"

namespace clikora {

// Holds the template of smooth scrolling's synthetic events (a copy of the last accepted wheel
// event) with its target process, and delivers finished events to that process on a serial
// queue of its own. A generation counter cancels deliveries that a stop or reset made stale.
class SmoothScrollDispatchContext {
public:
    // Longest time from the capture of the template to the delivery of an event built from it.
    static constexpr double eventTTL = 5.0;

    struct SnapshotState {
        std::optional<platform::Event> eventTemplate;
        std::int32_t targetPID = 0;  // 0: no target
        std::uint64_t generation = 0;
        double updatedAt = 0;  // absolute seconds
    };

    // One event on its way to the post queue, with the bookkeeping of the moment it was taken.
    struct PostingSnapshot {
        platform::Event event;
        std::int32_t targetPID = 0;
        std::uint64_t generation = 0;
        double capturedAt = 0;
    };

    SmoothScrollDispatchContext(platform::EventServices& services, platform::Clock& clock);
    // Finishes the deliveries already queued.
    ~SmoothScrollDispatchContext() = default;
    SmoothScrollDispatchContext(const SmoothScrollDispatchContext&) = delete;
    SmoothScrollDispatchContext& operator=(const SmoothScrollDispatchContext&) = delete;

    // Stores a copy of a real wheel event as the new template; false, changing nothing, when the
    // event has no target process or cannot be copied.
    bool capture(const platform::Event& event);
    std::optional<PostingSnapshot> preparePostingSnapshot();
    // Queues delivery of the snapshot's event to its process.
    void enqueue(PostingSnapshot&& snapshot);
    // Drops every queued delivery.
    void advanceGeneration();
    // Drops every queued delivery and forgets the template.
    void invalidateAll();
    // Forgets the template; queued deliveries stay.
    void clearContext();

    platform::SerialQueue& postQueue() { return postQueue_; }

private:
    // Snapshots wait in a fixed set of slots so that queueing one costs no allocation; only
    // when every slot is taken (the queue is stuck) does a snapshot go to the heap.
    static constexpr std::size_t kSlotCount = 32;

    void deliver(const PostingSnapshot& snapshot);
    void deliverSlot(std::size_t slot);

    platform::EventServices& services_;
    platform::Clock& clock_;
    SnapshotState state_;
    std::mutex lock_;  // guards state_

    std::mutex slotsLock_;
    std::array<PostingSnapshot, kSlotCount> slots_{};
    std::array<std::size_t, kSlotCount> freeSlots_{};
    std::size_t freeCount_ = 0;

    // Last, so that it is destroyed first: its thread runs the remaining deliveries while the
    // state above still exists.
    platform::SerialQueue postQueue_;
};

}  // namespace clikora
