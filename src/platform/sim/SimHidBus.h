#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/HidDeviceDirectory.h"
#include "platform/HidManager.h"
#include "platform/sim/VirtualHidDevice.h"

namespace clikora::platform::sim {

// The simulated HID bus of the tests and the demo mode: virtual devices are plugged in and
// pulled out, and the bus's HID managers report them on the main run loop like the platform's.
class SimHidBus final : public HidService {
public:
    // `mainLoop` and `clock` must outlive the bus, its managers and its devices.
    SimHidBus(RunLoop& mainLoop, Clock& clock);
    ~SimHidBus() override;
    SimHidBus(const SimHidBus&) = delete;
    SimHidBus& operator=(const SimHidBus&) = delete;

    std::unique_ptr<HidManager> makeManager() override;

    std::shared_ptr<VirtualHidDevice> plug(VirtualHidDeviceDescription description);
    // Pulls a device out: it answers noDevice from then on and the managers report it removed.
    void unplug(const std::shared_ptr<VirtualHidDevice>& device);
    std::vector<std::shared_ptr<VirtualHidDevice>> devices() const;

private:
    RunLoop& mainLoop_;
    Clock& clock_;
    HidDeviceDirectory directory_;
};

}  // namespace clikora::platform::sim
