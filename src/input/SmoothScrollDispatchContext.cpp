#include "input/SmoothScrollDispatchContext.h"

#include <memory>
#include <string>

#include "settings/Config.h"

namespace clikora {

SmoothScrollDispatchContext::SmoothScrollDispatchContext(platform::EventServices& services,
                                                         platform::Clock& clock)
    : services_(services),
      clock_(clock),
      postQueue_(std::string(Config::bundleIdentifier) + ".smoothScroll.post", clock) {
    for (std::size_t i = 0; i < kSlotCount; ++i) freeSlots_[i] = kSlotCount - 1 - i;
    freeCount_ = kSlotCount;
}

bool SmoothScrollDispatchContext::capture(const platform::Event& event) {
    const auto pid =
        static_cast<std::int32_t>(event.integerValue(platform::EventField::targetProcessId));
    if (pid == 0) return false;
    auto copy = services_.copyEvent(event);
    if (!copy) return false;
    std::lock_guard guard(lock_);
    state_.eventTemplate = std::move(*copy);
    state_.targetPID = pid;
    state_.updatedAt = clock_.absoluteSeconds();
    return true;
}

std::optional<SmoothScrollDispatchContext::PostingSnapshot>
SmoothScrollDispatchContext::preparePostingSnapshot() {
    std::lock_guard guard(lock_);
    if (state_.targetPID == 0 || !state_.eventTemplate) return std::nullopt;
    auto copy = services_.copyEvent(*state_.eventTemplate);
    if (!copy) return std::nullopt;
    return PostingSnapshot{*copy, state_.targetPID, state_.generation, state_.updatedAt};
}

void SmoothScrollDispatchContext::enqueue(PostingSnapshot&& snapshot) {
    std::optional<std::size_t> slot;
    {
        std::lock_guard guard(slotsLock_);
        if (freeCount_ > 0) {
            slot = freeSlots_[--freeCount_];
            slots_[*slot] = std::move(snapshot);
        }
    }
    if (slot) {
        postQueue_.async([this, index = *slot] { deliverSlot(index); });
        return;
    }
    postQueue_.async(
        [this, held = std::make_shared<PostingSnapshot>(std::move(snapshot))] { deliver(*held); });
}

void SmoothScrollDispatchContext::deliverSlot(std::size_t slot) {
    // The slot belongs to this delivery until it is handed back.
    deliver(slots_[slot]);
    std::lock_guard guard(slotsLock_);
    freeSlots_[freeCount_++] = slot;
}

void SmoothScrollDispatchContext::deliver(const PostingSnapshot& snapshot) {
    bool current;
    {
        std::lock_guard guard(lock_);
        current = snapshot.generation == state_.generation &&
                  clock_.absoluteSeconds() - snapshot.capturedAt <= eventTTL;
    }
    if (current) services_.postToPid(snapshot.targetPID, snapshot.event);
}

void SmoothScrollDispatchContext::advanceGeneration() {
    std::lock_guard guard(lock_);
    ++state_.generation;
}

void SmoothScrollDispatchContext::invalidateAll() {
    std::lock_guard guard(lock_);
    ++state_.generation;
    state_.eventTemplate.reset();
    state_.targetPID = 0;
    state_.updatedAt = 0;
}

void SmoothScrollDispatchContext::clearContext() {
    std::lock_guard guard(lock_);
    state_.eventTemplate.reset();
    state_.targetPID = 0;
    state_.updatedAt = 0;
}

}  // namespace clikora
