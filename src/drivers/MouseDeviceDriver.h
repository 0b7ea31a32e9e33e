#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/MouseDriverTypes.h"
#include "drivers/ProbeLog.h"
#include "platform/HidDevice.h"

namespace clikora {

// What every vendor driver offers the device manager. The exchanging operations (the reads,
// the writes and the round trip) block and run only on the device I/O queue; everything else
// answers on the main thread from state the driver already holds. A driver never fails in any
// other way than its answer: absent, false, an empty list or `unavailable`.
class MouseDeviceDriver : public std::enable_shared_from_this<MouseDeviceDriver> {
public:
    virtual ~MouseDeviceDriver() = default;

    virtual std::string driverID() const = 0;
    virtual std::int64_t locationID() const = 0;
    virtual std::vector<std::int64_t> pollingRateOptions() const { return {}; }
    virtual bool canChangeDPI() const { return false; }
    virtual bool canChangePollingRate() const { return false; }
    virtual bool canChangeLighting() const { return false; }
    virtual bool reportsConnectionState() const { return false; }
    virtual MouseDriverWritePolicy writePolicy() const {
        return MouseDriverWritePolicy::verifiedRoundTrip;
    }
    // The driver identifier and the location, joined by "|".
    virtual std::string sessionKey() const;
    virtual std::shared_ptr<ProbeLog> probeLog() const { return nullptr; }
    virtual std::optional<MouseConnectionType> reportedConnectionType() const {
        return std::nullopt;
    }
    virtual bool represents(const platform::HidDevice& device) const = 0;
    // 100 for the mouse whose device this driver represents, 0 for any other.
    virtual std::int64_t bindingScore(const MouseDeviceTarget& target) const;
    // This driver itself for a mouse it scores above 0 for.
    virtual std::shared_ptr<MouseDeviceDriver> makeSession(const MouseDeviceTarget& target);

    virtual MouseDriverMetrics readMetrics() = 0;
    virtual MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) = 0;
    virtual bool setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) {
        (void)dpi;
        (void)options;
        return false;
    }
    virtual bool setPollingRate(std::int64_t hz) {
        (void)hz;
        return false;
    }
    virtual bool setLighting(const MouseLightingZone& zone) {
        (void)zone;
        return false;
    }
    virtual MouseDriverVerificationResult verifyRoundTrip(MouseDriverSetting setting) {
        (void)setting;
        return MouseDriverVerificationResult::unavailable;
    }
};

}  // namespace clikora
