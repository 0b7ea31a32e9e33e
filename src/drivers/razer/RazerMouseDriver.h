#pragma once

#include <optional>
#include <vector>

#include "drivers/MouseDeviceDriverFactory.h"

namespace clikora {

// A Razer mouse or receiver speaking the 90-byte feature-report protocol. It uses feature
// reports only, so it neither opens nor schedules its device.
class RazerMouseDriver final : public MouseDeviceDriver {
public:
    static constexpr std::string_view kDriverID = "razer-vendor-90";

    // None when the device has no location or its feature reports are not 90 bytes.
    static std::shared_ptr<RazerMouseDriver> make(
        const platform::HidDeviceRef& device,
        std::optional<std::vector<std::int64_t>> pollingRateOverride,
        std::optional<std::uint8_t> transactionID, const MouseDriverEnvironment& environment);

    std::string driverID() const override { return std::string(kDriverID); }
    std::int64_t locationID() const override { return locationID_; }
    std::vector<std::int64_t> pollingRateOptions() const override;
    bool reportsConnectionState() const override { return true; }
    std::shared_ptr<ProbeLog> probeLog() const override { return log_; }
    bool represents(const platform::HidDevice& device) const override;
    std::int64_t bindingScore(const MouseDeviceTarget& target) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;

    const std::optional<std::uint8_t>& transactionID() const { return transactionID_; }
    const std::optional<std::int64_t>& productID() const { return productID_; }
    const std::optional<std::string>& transport() const { return transport_; }

    struct Made {
        platform::HidDeviceRef device;
        std::int64_t locationID;
        std::optional<std::vector<std::int64_t>> pollingRateOverride;
        std::optional<std::uint8_t> transactionID;
        std::optional<std::int64_t> productID;
        std::optional<std::string> transport;
    };
    RazerMouseDriver(Made made, platform::Clock& clock);

private:
    platform::HidDeviceRef device_;
    std::int64_t locationID_;
    std::optional<std::vector<std::int64_t>> pollingRateOverride_;
    std::optional<std::uint8_t> transactionID_;
    std::optional<std::int64_t> productID_;
    std::optional<std::string> transport_;
    std::shared_ptr<ProbeLog> log_;
};

}  // namespace clikora
