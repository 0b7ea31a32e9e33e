#include "platform/sim/SimHidBus.h"

#include <algorithm>
#include <set>

namespace clikora::platform::sim {

namespace {
class SimHidManager;
}

struct SimHidBus::Core {
    Core(RunLoop& loop, Clock& c) : mainLoop(loop), clock(c) {}
    RunLoop& mainLoop;
    Clock& clock;
    // Taken before any manager's mutex and any device's.
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<VirtualHidDevice>> devices;
    std::vector<SimHidManager*> managers;
};

namespace {

// What a manager's callbacks posted to the main run loop refer to: it outlives the manager so
// that a callback arriving after it is gone finds it closed and does nothing.
struct ManagerState {
    std::mutex mutex;
    bool alive = true;
    bool scheduled = false;
    HidManager::DeviceCallback matched;
    HidManager::DeviceCallback removed;
};

class SimHidManager final : public HidManager {
public:
    explicit SimHidManager(std::shared_ptr<SimHidBus::Core> core) : core_(std::move(core)) {
        std::lock_guard lock(core_->mutex);
        core_->managers.push_back(this);
    }

    ~SimHidManager() override {
        {
            std::lock_guard lock(core_->mutex);
            auto& list = core_->managers;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        std::lock_guard lock(state_->mutex);
        state_->alive = false;
    }

    void setDeviceMatching(std::optional<HidMatchingDictionary> matching) override {
        std::vector<HidMatchingDictionary> list;
        const bool all = !matching.has_value();
        if (matching) list.push_back(std::move(*matching));
        setMatching(std::move(list), all);
    }

    void setDeviceMatchingMultiple(std::vector<HidMatchingDictionary> matching) override {
        setMatching(std::move(matching), false);
    }

    void setDeviceMatchingCallback(DeviceCallback callback) override {
        std::lock_guard lock(state_->mutex);
        state_->matched = std::move(callback);
    }

    void setDeviceRemovalCallback(DeviceCallback callback) override {
        std::lock_guard lock(state_->mutex);
        state_->removed = std::move(callback);
    }

    void scheduleWithMainRunLoop() override {
        std::lock_guard lock(core_->mutex);
        {
            std::lock_guard stateLock(state_->mutex);
            state_->scheduled = true;
        }
        reportNewMatchesLocked();
    }

    void unscheduleFromMainRunLoop() override {
        std::lock_guard lock(state_->mutex);
        state_->scheduled = false;
    }

    HidStatus open() override { return HidStatus::success; }
    void close() override {}

    std::vector<HidDeviceRef> copyDevices() const override {
        std::lock_guard lock(core_->mutex);
        std::vector<HidDeviceRef> list;
        for (const auto& device : core_->devices) {
            if (matchesLocked(*device)) list.push_back(device);
        }
        return list;
    }

    // Called by the bus with its mutex held.
    void deviceAttachedLocked(const std::shared_ptr<VirtualHidDevice>& device) {
        if (!isScheduled() || !matchesLocked(*device)) return;
        reported_.insert(device.get());
        postCallback(device, true);
    }

    void deviceDetachedLocked(const std::shared_ptr<VirtualHidDevice>& device) {
        if (reported_.erase(device.get()) == 0) return;
        postCallback(device, false);
    }

private:
    void setMatching(std::vector<HidMatchingDictionary> list, bool all) {
        std::lock_guard lock(core_->mutex);
        matching_ = std::move(list);
        matchAll_ = all;
        hasMatching_ = true;
        reportNewMatchesLocked();
    }

    bool isScheduled() const {
        std::lock_guard lock(state_->mutex);
        return state_->scheduled;
    }

    bool matchesLocked(const HidDevice& device) const {
        if (!hasMatching_) return false;
        if (matchAll_) return true;
        return std::any_of(matching_.begin(), matching_.end(), [&](const auto& dictionary) {
            return hidDeviceMatches(device, dictionary);
        });
    }

    void reportNewMatchesLocked() {
        if (!isScheduled()) return;
        for (const auto& device : core_->devices) {
            if (reported_.count(device.get()) != 0 || !matchesLocked(*device)) continue;
            reported_.insert(device.get());
            postCallback(device, true);
        }
    }

    void postCallback(const std::shared_ptr<VirtualHidDevice>& device, bool matched) {
        core_->mainLoop.post([state = state_, device = HidDeviceRef(device), matched] {
            DeviceCallback callback;
            {
                std::lock_guard lock(state->mutex);
                if (!state->alive || !state->scheduled) return;
                callback = matched ? state->matched : state->removed;
            }
            if (callback) callback(device);
        });
    }

    std::shared_ptr<SimHidBus::Core> core_;
    std::shared_ptr<ManagerState> state_ = std::make_shared<ManagerState>();
    // Guarded by the bus's mutex.
    bool hasMatching_ = false;
    bool matchAll_ = false;
    std::vector<HidMatchingDictionary> matching_;
    std::set<const HidDevice*> reported_;
};

}  // namespace

SimHidBus::SimHidBus(RunLoop& mainLoop, Clock& clock)
    : core_(std::make_shared<Core>(mainLoop, clock)) {}

SimHidBus::~SimHidBus() {
    std::lock_guard lock(core_->mutex);
    for (const auto& device : core_->devices) device->detach();
}

std::unique_ptr<HidManager> SimHidBus::makeManager() {
    return std::make_unique<SimHidManager>(core_);
}

std::shared_ptr<VirtualHidDevice> SimHidBus::plug(VirtualHidDeviceDescription description) {
    auto device =
        std::make_shared<VirtualHidDevice>(std::move(description), core_->mainLoop, core_->clock);
    std::lock_guard lock(core_->mutex);
    core_->devices.push_back(device);
    for (auto* manager : core_->managers) {
        manager->deviceAttachedLocked(device);
    }
    return device;
}

void SimHidBus::unplug(const std::shared_ptr<VirtualHidDevice>& device) {
    std::lock_guard lock(core_->mutex);
    auto& list = core_->devices;
    auto it = std::find(list.begin(), list.end(), device);
    if (it == list.end()) return;
    list.erase(it);
    device->detach();
    for (auto* manager : core_->managers) {
        manager->deviceDetachedLocked(device);
    }
}

std::vector<std::shared_ptr<VirtualHidDevice>> SimHidBus::devices() const {
    std::lock_guard lock(core_->mutex);
    return core_->devices;
}

}  // namespace clikora::platform::sim
