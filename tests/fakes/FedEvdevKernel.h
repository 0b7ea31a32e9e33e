#pragma once

// A kernel for the evdev backend whose one mouse reads the frames it is fed, and whose virtual
// device counts the writes it gets; none of it allocates once made, so that the allocations a
// benchmark or a test counts are the backend's own. Feed a frame, then wait until it was
// written.

#include <linux/input-event-codes.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>

#include "platform/linux/EvdevKernel.h"

namespace clikora::testing {

// Frames as a mouse sends a click: the button's scan code, the button, a motion; each is to
// leave whole.
inline constexpr std::array<platform::linux::RawEvent, 4> kClickPressFrame = {
    {{EV_MSC, MSC_SCAN, 90001},
     {EV_KEY, BTN_LEFT, 1},
     {EV_REL, REL_X, 1},
     {EV_SYN, SYN_REPORT, 0}}};
inline constexpr std::array<platform::linux::RawEvent, 4> kClickReleaseFrame = {
    {{EV_MSC, MSC_SCAN, 90001},
     {EV_KEY, BTN_LEFT, 0},
     {EV_REL, REL_Y, 1},
     {EV_SYN, SYN_REPORT, 0}}};

class FedEvdevKernel final : public platform::linux::EvdevKernel {
public:
    using RawEvent = platform::linux::RawEvent;

    struct Feed {
        std::mutex mutex;
        std::condition_variable changed;
        bool grabbed = false;
        bool woken = false;
        std::array<RawEvent, 64> pending{};
        std::size_t head = 0;
        std::size_t size = 0;
        std::size_t writes = 0;

        // The frame must fit in what is left of the 64 slots.
        void feed(std::span<const RawEvent> frame) {
            std::lock_guard guard(mutex);
            for (const RawEvent& event : frame) {
                pending[(head + size++) % pending.size()] = event;
            }
            changed.notify_all();
        }
        // Frames fed before the grab would be read as the system's, and not written.
        void awaitGrab() {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return grabbed; });
        }
        void awaitWrites(std::size_t count) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return writes >= count; });
        }
        std::size_t writeCount() {
            std::lock_guard guard(mutex);
            return writes;
        }
    };

    // The virtual device: counts its writes.
    class Device final : public platform::linux::UinputDevice {
    public:
        explicit Device(Feed& feed) : feed_(feed) {}
        bool write(std::span<const RawEvent>) override {
            std::lock_guard guard(feed_.mutex);
            ++feed_.writes;
            feed_.changed.notify_all();
            return true;
        }

    private:
        Feed& feed_;
    };

    explicit FedEvdevKernel(Feed& feed) : feed_(feed) {}

    std::vector<platform::linux::InputNodeInfo> enumerate() override {
        platform::linux::InputNodeInfo mouse;
        mouse.node = "/dev/input/event3";
        mouse.name = "Bench Mouse";
        mouse.mouse = true;
        return {mouse};
    }
    std::unique_ptr<platform::linux::EvdevMouseNode> openMouse(const std::string&) override {
        return std::make_unique<Mouse>(feed_);
    }
    std::unique_ptr<platform::linux::EvdevKeyboardNode> openKeyboard(const std::string&) override {
        return nullptr;
    }
    std::unique_ptr<platform::linux::UinputDevice> createUinput(
        const platform::linux::DeviceCapabilities&) override {
        return std::make_unique<Device>(feed_);
    }
    std::vector<std::uint16_t> disabledKeys(const platform::linux::DeviceCapabilities&) override {
        return {};
    }
    bool startMonitor() override { return true; }
    std::optional<platform::linux::InputNodeChange> nextChange() override { return std::nullopt; }
    void wait(std::span<const int> handles) override {
        std::unique_lock lock(feed_.mutex);
        feed_.changed.wait(lock, [&] { return feed_.woken || (!handles.empty() && feed_.size); });
        feed_.woken = false;
    }
    void wake() override {
        std::lock_guard guard(feed_.mutex);
        feed_.woken = true;
        feed_.changed.notify_all();
    }

private:
    class Mouse final : public platform::linux::EvdevMouseNode {
    public:
        explicit Mouse(Feed& feed) : feed_(feed) {}
        int pollHandle() const override { return 3; }
        platform::linux::DeviceCapabilities capabilities() const override {
            return {{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, {REL_X, REL_Y, REL_WHEEL}};
        }
        bool setGrabbed(bool grabbed) override {
            std::lock_guard guard(feed_.mutex);
            feed_.grabbed = grabbed;
            feed_.changed.notify_all();
            return true;
        }
        platform::linux::ReadStatus next(RawEvent& event) override {
            std::lock_guard guard(feed_.mutex);
            if (feed_.size == 0) return platform::linux::ReadStatus::empty;
            event = feed_.pending[feed_.head];
            feed_.head = (feed_.head + 1) % feed_.pending.size();
            --feed_.size;
            return platform::linux::ReadStatus::event;
        }
        bool isKeyDown(std::uint16_t) const override { return false; }
        // Its keys are up whenever it is grabbed: the feed only moves the pointer.
        bool readKeyState(platform::linux::KeyStateBits& bits) const override {
            bits.fill(0);
            return true;
        }

    private:
        Feed& feed_;
    };

    Feed& feed_;
};

}  // namespace clikora::testing
