#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "drivers/MouseDeviceDriverFactory.h"
#include "drivers/RetryState.h"
#include "drivers/razer/RazerReport.h"

namespace clikora {

// A Razer mouse or receiver speaking the 90-byte feature-report protocol. It uses feature
// reports only, so it neither opens nor schedules its device. Every exchange blocks its caller
// on the clock: a write, a fixed wait, a read, retried a few times.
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
    bool canChangeDPI() const override;
    bool canChangePollingRate() const override { return !pollingRateOptions().empty(); }
    bool reportsConnectionState() const override { return true; }
    std::shared_ptr<ProbeLog> probeLog() const override { return log_; }
    std::optional<MouseConnectionType> reportedConnectionType() const override;
    bool represents(const platform::HidDevice& device) const override;
    std::int64_t bindingScore(const MouseDeviceTarget& target) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;
    bool setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) override;
    bool setPollingRate(std::int64_t hz) override;
    MouseDriverVerificationResult verifyRoundTrip(MouseDriverSetting setting) override;

    // The catalog's transaction id, or the one probing confirmed. Waits for an exchange in
    // flight, so it belongs on the device I/O queue like the reads.
    std::optional<std::uint8_t> transactionID() const;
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
    // A mutex whose waiters wait through the clock: a caller queued behind an exchange then
    // waits the way the exchange itself does, and a virtual clock sees it as waiting for time.
    class ClockedMutex {
    public:
        explicit ClockedMutex(platform::Clock& clock) : clock_(clock) {}
        void lock();
        void unlock();

    private:
        platform::Clock& clock_;
        std::mutex mutex_;
        std::condition_variable released_;
        bool held_ = false;
    };

    enum class PollingProtocol { unknown, legacy, extended };
    struct PollingReading {
        std::optional<razer::Report> reply;
        std::optional<std::uint8_t> raw;
        std::optional<std::int64_t> hz;
    };

    // Transport.
    std::optional<razer::Report> response(const razer::Command& command);
    std::optional<razer::Report> exchange(std::uint8_t transactionID, const razer::Command& command,
                                          int attempts, double spacing);
    std::optional<std::uint8_t> resolvedTransactionID();

    std::optional<std::vector<std::uint8_t>> readStagesPayload();
    MouseDriverVerificationResult verifyDPIRoundTrip();

    // Polling rate.
    PollingProtocol pollingProtocol() const;
    void learnPollingProtocol(PollingProtocol protocol);
    PollingReading readPollingRate();
    std::optional<std::uint8_t> pollingRateValue(std::int64_t hz) const;
    bool writePollingRaw(std::uint8_t raw);
    MouseDriverVerificationResult verifyPollingRoundTrip();

    platform::Clock& clock_;
    const platform::HidDeviceRef device_;
    const std::int64_t locationID_;
    const std::optional<std::vector<std::int64_t>> pollingRateOverride_;
    const std::optional<std::int64_t> productID_;
    const std::optional<std::string> transport_;
    const std::shared_ptr<ProbeLog> log_;

    // Device traffic; never held together with metricsLock_.
    mutable ClockedMutex reportLock_;
    std::optional<std::uint8_t> transactionID_;
    std::optional<double> lastTransactionProbe_;

    // Caches and pacing, held only for bookkeeping between requests.
    mutable std::mutex metricsLock_;
    PollingProtocol pollingProtocol_ = PollingProtocol::unknown;
    std::optional<std::int64_t> cachedBatteryPercent_;
    std::optional<std::int64_t> cachedDPI_;
    std::optional<std::int64_t> cachedPollingRate_;
    std::vector<std::int64_t> cachedDPIOptions_;
    std::optional<double> lastBatteryAttempt_;
    std::optional<double> lastDPIAttempt_;
    std::optional<double> lastPollingRateAttempt_;
    std::optional<double> lastStagesAttempt_;
    std::optional<double> lastTransportAttempt_;
    bool dpiStagesResolved_ = false;
    RetryState batteryRetry_;
    RetryState dpiRetry_;
    RetryState pollingRateRetry_;
    RetryState stagesRetry_;
    RetryState connectionRetry_;
};

}  // namespace clikora
