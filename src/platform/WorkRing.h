#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace clikora::platform {

// A first-in first-out list of work that reuses its storage: once it has grown to the longest
// backlog seen, queueing allocates nothing more (a deque would allocate a block every few items,
// and the smooth-scroll engine queues one item per display frame). Not thread-safe.
class WorkRing {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    void push(std::function<void()> work) {
        if (size_ == slots_.size()) grow();
        slots_[(head_ + size_) % slots_.size()] = std::move(work);
        ++size_;
    }

    std::function<void()> pop() {
        auto work = std::move(slots_[head_]);
        slots_[head_] = nullptr;
        head_ = (head_ + 1) % slots_.size();
        --size_;
        return work;
    }

private:
    void grow() {
        std::vector<std::function<void()>> bigger(slots_.empty() ? 16 : slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) {
            bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        }
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<std::function<void()>> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace clikora::platform
