#include "platform/HidDeviceDirectory.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

namespace clikora::platform {

namespace {
class DirectoryManager;
}

struct HidDeviceDirectory::Core {
    explicit Core(RunLoop& loop) : mainLoop(loop) {}
    RunLoop& mainLoop;
    // Taken before any manager's mutex.
    mutable std::mutex mutex;
    std::vector<HidDeviceRef> devices;
    std::vector<DirectoryManager*> managers;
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

class DirectoryManager final : public HidManager {
public:
    explicit DirectoryManager(std::shared_ptr<HidDeviceDirectory::Core> core)
        : core_(std::move(core)) {
        std::lock_guard lock(core_->mutex);
        core_->managers.push_back(this);
    }

    ~DirectoryManager() override {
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
    void deviceAttachedLocked(const HidDeviceRef& device) {
        if (!isScheduled() || !matchesLocked(*device)) return;
        reported_.insert(device.get());
        postCallback(device, true);
    }

    void deviceDetachedLocked(const HidDeviceRef& device) {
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

    void postCallback(const HidDeviceRef& device, bool matched) {
        core_->mainLoop.post([state = state_, device, matched] {
            DeviceCallback callback;
            {
                std::lock_guard lock(state->mutex);
                if (!state->alive || !state->scheduled) return;
                callback = matched ? state->matched : state->removed;
            }
            if (callback) callback(device);
        });
    }

    std::shared_ptr<HidDeviceDirectory::Core> core_;
    std::shared_ptr<ManagerState> state_ = std::make_shared<ManagerState>();
    // Guarded by the bus's mutex.
    bool hasMatching_ = false;
    bool matchAll_ = false;
    std::vector<HidMatchingDictionary> matching_;
    std::set<const HidDevice*> reported_;
};

}  // namespace

HidDeviceDirectory::HidDeviceDirectory(RunLoop& mainLoop)
    : core_(std::make_shared<Core>(mainLoop)) {}

HidDeviceDirectory::~HidDeviceDirectory() = default;

std::unique_ptr<HidManager> HidDeviceDirectory::makeManager() {
    return std::make_unique<DirectoryManager>(core_);
}

void HidDeviceDirectory::add(HidDeviceRef device) {
    std::lock_guard lock(core_->mutex);
    core_->devices.push_back(device);
    for (auto* manager : core_->managers) {
        manager->deviceAttachedLocked(device);
    }
}

bool HidDeviceDirectory::remove(const HidDeviceRef& device,
                                const std::function<void()>& whileRemoving) {
    std::lock_guard lock(core_->mutex);
    auto& list = core_->devices;
    auto it = std::find(list.begin(), list.end(), device);
    if (it == list.end()) return false;
    list.erase(it);
    if (whileRemoving) whileRemoving();
    for (auto* manager : core_->managers) {
        manager->deviceDetachedLocked(device);
    }
    return true;
}

std::vector<HidDeviceRef> HidDeviceDirectory::devices() const {
    std::lock_guard lock(core_->mutex);
    return core_->devices;
}

}  // namespace clikora::platform
