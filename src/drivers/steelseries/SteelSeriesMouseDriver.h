#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drivers/MouseDeviceDriverFactory.h"
#include "drivers/OpenedHidDevice.h"
#include "drivers/RetryState.h"
#include "drivers/steelseries/SteelSeriesProtocol.h"
#include "drivers/steelseries/SteelSeriesTransport.h"
#include "drivers/steelseries/SteelSeriesVersionCache.h"

namespace clikora {

// A SteelSeries mouse speaking the output-report protocol of versions 1 to 4 (only 1 to 3 have
// commands). Its version is confirmed by a handshake before any other traffic; until then the
// driver reads nothing and offers no change. Replies arrive as input reports on the main run
// loop, so the exchanging operations must run on the device I/O queue.
//
// Locks: `transactionLock_` is taken first and held for a whole exchange; inside it the
// transport's queue lock, `versionLock_`, `metricsLock_` and the log's lock are each taken
// alone and briefly.
class SteelSeriesMouseDriver final : public MouseDeviceDriver {
public:
    static constexpr std::string_view kDriverID = "steelseries";
    static constexpr std::int64_t kDefaultDPIStep = 100;

    // None without a location, with a protocol version outside 1 to 4, with output reports too
    // short for the version's frames, or when the device does not open.
    static std::shared_ptr<SteelSeriesMouseDriver> make(
        const platform::HidDeviceRef& device, const MouseDriverConfiguration& configuration,
        const MouseDriverEnvironment& environment);
    // The same with the version cache given, for tests.
    static std::shared_ptr<SteelSeriesMouseDriver> make(
        const platform::HidDeviceRef& device, const MouseDriverConfiguration& configuration,
        const MouseDriverEnvironment& environment, SteelSeriesVersionCache& versionCache);

    std::string driverID() const override { return std::string(kDriverID); }
    std::int64_t locationID() const override { return locationID_; }
    std::vector<std::int64_t> pollingRateOptions() const override;
    bool canChangeDPI() const override;
    bool canChangePollingRate() const override { return !pollingRateOptions().empty(); }
    bool reportsConnectionState() const override { return true; }
    MouseDriverWritePolicy writePolicy() const override { return writePolicy_; }
    std::shared_ptr<ProbeLog> probeLog() const override { return log_; }
    bool represents(const platform::HidDevice& device) const override;
    std::int64_t bindingScore(const MouseDeviceTarget& target) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;
    bool setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) override;
    bool setPollingRate(std::int64_t hz) override;
    MouseDriverVerificationResult verifyRoundTrip(MouseDriverSetting setting) override;

    // The confirmed protocol version, 0 while there is none.
    std::int64_t protocolVersion() const;
    const std::vector<std::int64_t>& dpiOptions() const { return supportedDPIOptions_; }
    const std::vector<std::int64_t>& supportedPollingRateOptions() const {
        return supportedPollingRateOptions_;
    }
    const std::optional<std::int64_t>& dpiStep() const { return dpiStep_; }
    const std::optional<std::int64_t>& configuredProtocolVersion() const {
        return configuredProtocolVersion_;
    }
    const std::string& hardwareKey() const { return hardwareKey_; }
    // The versions a handshake tries, in order.
    std::vector<std::int64_t> handshakeCandidates() const;

    struct Made {
        platform::HidDeviceRef device;
        std::int64_t locationID = 0;
        MouseDriverConfiguration configuration;
        std::int64_t maxOutputReportSize = 0;
        std::size_t inputBufferSize = 0;
    };
    SteelSeriesMouseDriver(Made made, platform::Clock& clock,
                           SteelSeriesVersionCache& versionCache);

private:
    // Runs a handshake pass when one is due; true once a version is confirmed.
    bool confirmProtocol(double now);
    std::optional<platform::Bytes> request(std::uint8_t command, std::size_t reportSize,
                                           std::size_t minimumResponseSize,
                                           std::optional<std::size_t> maximumResponseSize);
    std::optional<SteelSeriesSettings> readSettings();
    // The caller holds `transactionLock_`.
    std::optional<SteelSeriesSettings> requestSettings();
    const SteelSeriesProtocol* protocol() const;
    std::optional<platform::Bytes> dpiFrame(std::int64_t dpi);
    void inputReport(std::uint32_t reportID, const platform::Bytes& report);

    platform::HidDeviceRef device_;
    const std::int64_t locationID_;
    const std::optional<std::int64_t> productID_;
    const std::optional<std::int64_t> primaryUsagePage_;
    const std::string hardwareKey_;
    const std::optional<std::int64_t> configuredProtocolVersion_;
    const std::int64_t maxOutputReportSize_;
    const MouseDriverWritePolicy writePolicy_;
    const std::vector<std::int64_t> supportedDPIOptions_;
    const std::vector<std::int64_t> supportedPollingRateOptions_;
    const std::optional<std::int64_t> dpiStep_;
    platform::Clock& clock_;
    SteelSeriesVersionCache& versionCache_;
    std::shared_ptr<ProbeLog> log_;
    SteelSeriesTransport transport_;

    std::mutex transactionLock_;

    mutable std::mutex versionLock_;
    std::optional<std::int64_t> resolvedProtocolVersion_;

    mutable std::mutex metricsLock_;
    std::int64_t activeDPIStage_ = 0;
    std::optional<std::int64_t> cachedDPI_;
    std::optional<std::int64_t> cachedPollingRate_;
    bool protocolConfirmed_ = false;
    std::optional<double> lastProtocolAttempt_;
    std::optional<double> lastSettingsAttempt_;
    RetryState protocolRetry_;
    RetryState settingsRetry_;

    // Last, so that the device is given back before anything its callback reaches goes away.
    std::unique_ptr<OpenedHidDevice> opened_;
};

}  // namespace clikora
