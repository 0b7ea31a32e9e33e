#pragma once

#include <optional>
#include <vector>

#include "drivers/MouseDeviceDriverFactory.h"
#include "drivers/OpenedHidDevice.h"

namespace clikora {

// A SteelSeries mouse speaking the output-report protocol of versions 1 to 4. Replies arrive as
// input reports on the main run loop.
class SteelSeriesMouseDriver final : public MouseDeviceDriver {
public:
    static constexpr std::string_view kDriverID = "steelseries";

    // None without a location, with a protocol version outside 1 to 4, with output reports too
    // short for the version's frames, or when the device does not open.
    static std::shared_ptr<SteelSeriesMouseDriver> make(
        const platform::HidDeviceRef& device, const MouseDriverConfiguration& configuration,
        const MouseDriverEnvironment& environment);

    std::string driverID() const override { return std::string(kDriverID); }
    std::int64_t locationID() const override { return locationID_; }
    std::vector<std::int64_t> pollingRateOptions() const override { return pollingRates_; }
    bool reportsConnectionState() const override { return true; }
    MouseDriverWritePolicy writePolicy() const override { return writePolicy_; }
    std::shared_ptr<ProbeLog> probeLog() const override { return log_; }
    bool represents(const platform::HidDevice& device) const override;
    std::int64_t bindingScore(const MouseDeviceTarget& target) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;

    const std::vector<std::int64_t>& dpiOptions() const { return dpiOptions_; }
    const std::optional<std::int64_t>& protocolVersion() const { return protocolVersion_; }
    const std::optional<std::int64_t>& dpiStep() const { return dpiStep_; }

    SteelSeriesMouseDriver(platform::HidDeviceRef device, std::int64_t locationID,
                           const MouseDriverConfiguration& configuration, platform::Clock& clock);

private:
    void inputReport(platform::HidStatus status, std::uint32_t reportID,
                     const platform::Bytes& report);

    platform::HidDeviceRef device_;
    std::int64_t locationID_;
    std::optional<std::int64_t> productID_;
    std::optional<std::int64_t> primaryUsagePage_;
    std::optional<std::int64_t> protocolVersion_;
    std::optional<std::int64_t> dpiStep_;
    MouseDriverWritePolicy writePolicy_;
    std::vector<std::int64_t> dpiOptions_;
    std::vector<std::int64_t> pollingRates_;
    std::shared_ptr<ProbeLog> log_;
    std::unique_ptr<OpenedHidDevice> opened_;
};

}  // namespace clikora
