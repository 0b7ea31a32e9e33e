#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/EvdevKernel.h"

namespace clikora::testing {

// The kernel and udev as a test scripts them: nodes plugged and unplugged, events queued on a
// node, key states of keyboards. It records grabs and what goes out through the virtual device.
// A thread blocked in wait() counts as idle once nothing is left for it to read.
class ScriptedEvdevKernel final : public platform::linux::EvdevKernel {
public:
    using RawEvent = platform::linux::RawEvent;
    using InputNodeInfo = platform::linux::InputNodeInfo;
    using DeviceCapabilities = platform::linux::DeviceCapabilities;
    using ReadStatus = platform::linux::ReadStatus;
    using KeyStateBits = platform::linux::KeyStateBits;

    // The script's side of the kernel, shared with the backend's handles.
    struct Shared {
        struct Node {
            InputNodeInfo info;
            DeviceCapabilities capabilities;
            int handle = 0;
            bool present = true;
            bool grabbed = false;
            int openCount = 0;
            std::deque<RawEvent> pending;
            std::set<std::uint16_t> keysDown;
            KeyStateBits keyState{};
            // Events that come in between the backend's last read and its next grab.
            std::vector<RawEvent> beforeGrab;
            // What the desktop got from the node: the events that came while it was not grabbed.
            std::vector<RawEvent> desktop;

            void arriveLocked(const RawEvent& event) {
                pending.push_back(event);
                if (!grabbed) desktop.push_back(event);
            }
        };

        std::mutex mutex;
        std::condition_variable changed;
        // Counts notifications, so that a waiter that looked with the mutex released misses none.
        std::uint64_t notifications = 0;
        std::map<std::string, Node> nodes;
        std::deque<platform::linux::InputNodeChange> changes;
        bool woken = false;
        bool waiting = false;
        std::vector<int> waitHandles;
        int nextHandle = 100;
        // Every virtual device made, in order.
        struct VirtualDevice {
            DeviceCapabilities description;
            bool exists = true;
            std::vector<RawEvent> output;
            int writes = 0;
        };
        std::vector<VirtualDevice> devices;
        // Creating one fails, as without access to /dev/uinput.
        bool uinputFails = false;
        // What the desktop's quirks disable, by the mouse's name.
        std::map<std::string, std::vector<std::uint16_t>> disabledKeys;
        // What went out through any of them, in order.
        std::vector<RawEvent> output;

        bool anyDeviceLocked() const {
            return std::any_of(devices.begin(), devices.end(),
                               [](const VirtualDevice& device) { return device.exists; });
        }

        void notifyLocked() {
            ++notifications;
            changed.notify_all();
        }

        bool readyLocked() const {
            if (woken || !changes.empty()) return true;
            for (const auto& [path, node] : nodes) {
                if (std::find(waitHandles.begin(), waitHandles.end(), node.handle) ==
                    waitHandles.end()) {
                    continue;
                }
                if (!node.pending.empty() || !node.present) return true;
            }
            return false;
        }
    };

    ScriptedEvdevKernel() : shared_(std::make_shared<Shared>()) {}

    // The script

    // `held`: keys down from the moment the node appears.
    void plug(const InputNodeInfo& info, DeviceCapabilities capabilities, bool announce,
              std::set<std::uint16_t> held = {}) {
        std::lock_guard guard(shared_->mutex);
        auto& node = shared_->nodes[info.node];
        node.info = info;
        node.capabilities = std::move(capabilities);
        node.handle = shared_->nextHandle++;
        node.present = true;
        node.pending.clear();
        node.keysDown = std::move(held);
        node.beforeGrab.clear();
        node.desktop.clear();
        if (announce) shared_->changes.push_back({true, info});
        shared_->notifyLocked();
    }

    // A mouse present from the start.
    void plugMouse(const std::string& path, std::string name, DeviceCapabilities capabilities) {
        InputNodeInfo info;
        info.node = path;
        info.name = std::move(name);
        info.mouse = true;
        plug(info, std::move(capabilities), false);
    }

    void unplug(const std::string& path) {
        std::lock_guard guard(shared_->mutex);
        auto it = shared_->nodes.find(path);
        if (it == shared_->nodes.end()) return;
        it->second.present = false;
        it->second.grabbed = false;
        shared_->changes.push_back({false, it->second.info});
        shared_->notifyLocked();
    }

    void send(const std::string& path, std::vector<RawEvent> events) {
        std::lock_guard guard(shared_->mutex);
        auto& node = shared_->nodes.at(path);
        for (const auto& event : events) node.arriveLocked(event);
        shared_->notifyLocked();
    }

    // Events that arrive just before the backend's next grab, after it last read the node.
    void sendBeforeNextGrab(const std::string& path, std::vector<RawEvent> events) {
        std::lock_guard guard(shared_->mutex);
        shared_->nodes.at(path).beforeGrab = std::move(events);
    }

    std::vector<RawEvent> desktopSaw(const std::string& path) {
        std::lock_guard guard(shared_->mutex);
        return shared_->nodes.at(path).desktop;
    }

    void setKeysDown(const std::string& path, std::initializer_list<std::uint16_t> codes) {
        std::lock_guard guard(shared_->mutex);
        auto& keys = shared_->nodes.at(path).keyState;
        keys.fill(0);
        for (std::uint16_t code : codes) keys[code / 8] |= std::uint8_t(1u << (code % 8));
    }

    bool isGrabbed(const std::string& path) {
        std::lock_guard guard(shared_->mutex);
        return shared_->nodes.at(path).grabbed;
    }
    int openCount(const std::string& path) {
        std::lock_guard guard(shared_->mutex);
        return shared_->nodes.at(path).openCount;
    }
    std::vector<RawEvent> output() {
        std::lock_guard guard(shared_->mutex);
        return shared_->output;
    }
    void clearOutput() {
        std::lock_guard guard(shared_->mutex);
        shared_->output.clear();
    }
    // Some virtual device exists.
    bool uinputExists() {
        std::lock_guard guard(shared_->mutex);
        return shared_->anyDeviceLocked();
    }
    std::vector<Shared::VirtualDevice> devices() {
        std::lock_guard guard(shared_->mutex);
        return shared_->devices;
    }
    // The virtual devices there are now.
    std::vector<Shared::VirtualDevice> existingDevices() {
        std::lock_guard guard(shared_->mutex);
        std::vector<Shared::VirtualDevice> existing;
        for (const auto& device : shared_->devices) {
            if (device.exists) existing.push_back(device);
        }
        return existing;
    }

    // Waits (on a condition, never by sleeping) until `predicate` holds; false after five real
    // seconds without it.
    bool waitUntil(const std::function<bool()>& predicate) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::unique_lock lock(shared_->mutex);
        for (;;) {
            const std::uint64_t seen = shared_->notifications;
            lock.unlock();
            const bool done = predicate();
            lock.lock();
            if (done) return true;
            if (!shared_->changed.wait_until(lock, deadline,
                                             [&] { return shared_->notifications != seen; })) {
                return false;
            }
        }
    }

    // The reader thread waits and has nothing to read.
    bool idle() {
        std::lock_guard guard(shared_->mutex);
        return shared_->waiting && !shared_->readyLocked();
    }

    // Until the reader thread has read everything and `step` (the test's turn of its main loop,
    // and of its clock where it has one) finds nothing more to run; false when the reader does
    // not come to rest.
    bool settle(const std::function<bool()>& step) {
        for (;;) {
            if (!waitUntil([&] { return idle(); })) return false;
            if (!step() && idle()) return true;
        }
    }

    const std::shared_ptr<Shared>& shared() const { return shared_; }

    // EvdevKernel

    std::vector<InputNodeInfo> enumerate() override {
        std::lock_guard guard(shared_->mutex);
        std::vector<InputNodeInfo> nodes;
        for (const auto& [path, node] : shared_->nodes) {
            if (node.present) nodes.push_back(node.info);
        }
        shared_->changes.clear();
        return nodes;
    }

    std::unique_ptr<platform::linux::EvdevMouseNode> openMouse(const std::string& path) override;
    std::unique_ptr<platform::linux::EvdevKeyboardNode> openKeyboard(
        const std::string& path) override;
    std::unique_ptr<platform::linux::UinputDevice> createUinput(
        const DeviceCapabilities& description) override;

    std::vector<std::uint16_t> disabledKeys(const DeviceCapabilities& mouse) override {
        std::lock_guard guard(shared_->mutex);
        const auto it = shared_->disabledKeys.find(mouse.name);
        return it == shared_->disabledKeys.end() ? std::vector<std::uint16_t>{} : it->second;
    }
    bool startMonitor() override { return true; }

    std::optional<platform::linux::InputNodeChange> nextChange() override {
        std::lock_guard guard(shared_->mutex);
        if (shared_->changes.empty()) return std::nullopt;
        auto change = shared_->changes.front();
        shared_->changes.pop_front();
        return change;
    }

    void wait(std::span<const int> handles) override {
        std::unique_lock lock(shared_->mutex);
        shared_->waitHandles.assign(handles.begin(), handles.end());
        shared_->waiting = true;
        shared_->notifyLocked();
        shared_->changed.wait(lock, [&] { return shared_->readyLocked(); });
        shared_->waiting = false;
        shared_->woken = false;
    }

    void wake() override {
        std::lock_guard guard(shared_->mutex);
        shared_->woken = true;
        shared_->notifyLocked();
    }

private:
    std::shared_ptr<Shared> shared_;
};

namespace detail {

class ScriptedMouseNode final : public platform::linux::EvdevMouseNode {
public:
    ScriptedMouseNode(std::shared_ptr<ScriptedEvdevKernel::Shared> shared, std::string path)
        : shared_(std::move(shared)), path_(std::move(path)) {}
    ~ScriptedMouseNode() override {
        std::lock_guard guard(shared_->mutex);
        auto& node = shared_->nodes.at(path_);
        node.grabbed = false;
        --node.openCount;
        shared_->notifyLocked();
    }

    int pollHandle() const override {
        std::lock_guard guard(shared_->mutex);
        return shared_->nodes.at(path_).handle;
    }
    platform::linux::DeviceCapabilities capabilities() const override {
        std::lock_guard guard(shared_->mutex);
        return shared_->nodes.at(path_).capabilities;
    }
    bool setGrabbed(bool grabbed) override {
        std::lock_guard guard(shared_->mutex);
        auto& node = shared_->nodes.at(path_);
        if (!node.present) return false;
        if (grabbed) {
            for (const auto& event : node.beforeGrab) node.arriveLocked(event);
            node.beforeGrab.clear();
        }
        node.grabbed = grabbed;
        shared_->notifyLocked();
        return true;
    }
    platform::linux::ReadStatus next(platform::linux::RawEvent& event) override {
        std::lock_guard guard(shared_->mutex);
        auto& node = shared_->nodes.at(path_);
        if (!node.present) return platform::linux::ReadStatus::gone;
        if (node.pending.empty()) return platform::linux::ReadStatus::empty;
        event = node.pending.front();
        node.pending.pop_front();
        if (event.type == 1 /* EV_KEY */) {
            if (event.value == 0) node.keysDown.erase(event.code);
            if (event.value == 1) node.keysDown.insert(event.code);
        }
        shared_->notifyLocked();
        return platform::linux::ReadStatus::event;
    }
    bool isKeyDown(std::uint16_t code) const override {
        std::lock_guard guard(shared_->mutex);
        return shared_->nodes.at(path_).keysDown.count(code) != 0;
    }
    bool readKeyState(platform::linux::KeyStateBits& bits) const override {
        std::lock_guard guard(shared_->mutex);
        const auto& node = shared_->nodes.at(path_);
        std::set<std::uint16_t> down = node.keysDown;
        for (const auto& event : node.pending) {
            if (event.type != 1 /* EV_KEY */) continue;
            if (event.value == 0) down.erase(event.code);
            if (event.value == 1) down.insert(event.code);
        }
        bits.fill(0);
        for (std::uint16_t code : down) bits[code / 8] |= std::uint8_t(1u << (code % 8));
        return true;
    }

private:
    std::shared_ptr<ScriptedEvdevKernel::Shared> shared_;
    std::string path_;
};

class ScriptedKeyboardNode final : public platform::linux::EvdevKeyboardNode {
public:
    ScriptedKeyboardNode(std::shared_ptr<ScriptedEvdevKernel::Shared> shared, std::string path)
        : shared_(std::move(shared)), path_(std::move(path)) {}
    bool readKeyState(platform::linux::KeyStateBits& bits) const override {
        std::lock_guard guard(shared_->mutex);
        bits = shared_->nodes.at(path_).keyState;
        return true;
    }

private:
    std::shared_ptr<ScriptedEvdevKernel::Shared> shared_;
    std::string path_;
};

class ScriptedUinput final : public platform::linux::UinputDevice {
public:
    ScriptedUinput(std::shared_ptr<ScriptedEvdevKernel::Shared> shared, std::size_t index)
        : shared_(std::move(shared)), index_(index) {}
    ~ScriptedUinput() override {
        std::lock_guard guard(shared_->mutex);
        shared_->devices[index_].exists = false;
        shared_->notifyLocked();
    }
    bool write(std::span<const platform::linux::RawEvent> events) override {
        std::lock_guard guard(shared_->mutex);
        auto& device = shared_->devices[index_];
        device.output.insert(device.output.end(), events.begin(), events.end());
        ++device.writes;
        shared_->output.insert(shared_->output.end(), events.begin(), events.end());
        shared_->notifyLocked();
        return true;
    }

private:
    std::shared_ptr<ScriptedEvdevKernel::Shared> shared_;
    std::size_t index_;
};

}  // namespace detail

inline std::unique_ptr<platform::linux::EvdevMouseNode> ScriptedEvdevKernel::openMouse(
    const std::string& path) {
    std::lock_guard guard(shared_->mutex);
    auto it = shared_->nodes.find(path);
    if (it == shared_->nodes.end() || !it->second.present) return nullptr;
    ++it->second.openCount;
    return std::make_unique<detail::ScriptedMouseNode>(shared_, path);
}

inline std::unique_ptr<platform::linux::EvdevKeyboardNode> ScriptedEvdevKernel::openKeyboard(
    const std::string& path) {
    std::lock_guard guard(shared_->mutex);
    auto it = shared_->nodes.find(path);
    if (it == shared_->nodes.end() || !it->second.present) return nullptr;
    return std::make_unique<detail::ScriptedKeyboardNode>(shared_, path);
}

inline std::unique_ptr<platform::linux::UinputDevice> ScriptedEvdevKernel::createUinput(
    const DeviceCapabilities& description) {
    std::lock_guard guard(shared_->mutex);
    if (shared_->uinputFails) return nullptr;
    shared_->devices.push_back({description, true, {}, 0});
    shared_->notifyLocked();
    return std::make_unique<detail::ScriptedUinput>(shared_, shared_->devices.size() - 1);
}

}  // namespace clikora::testing
