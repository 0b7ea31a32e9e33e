#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "drivers/MouseDeviceDriverFactory.h"
#include "drivers/OpenedHidDevice.h"
#include "drivers/logitech/HidppCodec.h"
#include "drivers/logitech/HidppLighting.h"

namespace clikora {

class LogitechHIDPPSession;

// The HID++ 2.0 vendor interface of a Logitech receiver or mouse. It serves each mouse at its
// location through a session of its own; the session binds the interface to its mouse for the
// length of one operation. Requests block the calling thread (the device I/O queue) until the
// reply arrives through the input reports on the main run loop, or the time-out passes.
class LogitechHIDPPInterface final : public MouseDeviceDriver {
public:
    static constexpr std::string_view kDriverID = "logitech-hidpp";
    static constexpr double kReplyTimeout = 0.6;
    static constexpr std::size_t kMaxPendingReports = 64;
    static constexpr double kResolutionTrustWindow = 10.0;

    // None when the device has no location, cannot take long reports, or does not open.
    static std::shared_ptr<LogitechHIDPPInterface> make(const platform::HidDeviceRef& device,
                                                        std::set<std::uint16_t> featureBlacklist,
                                                        const MouseDriverEnvironment& environment);
    ~LogitechHIDPPInterface() override;

    std::string driverID() const override { return std::string(kDriverID); }
    std::int64_t locationID() const override { return locationID_; }
    std::vector<std::int64_t> pollingRateOptions() const override;
    bool canChangePollingRate() const override { return !pollingRateOptions().empty(); }
    bool reportsConnectionState() const override { return true; }
    std::shared_ptr<ProbeLog> probeLog() const override { return log_; }
    bool represents(const platform::HidDevice& device) const override;
    std::int64_t bindingScore(const MouseDeviceTarget& target) const override;
    std::shared_ptr<MouseDeviceDriver> makeSession(const MouseDeviceTarget& target) override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;
    bool setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) override;
    bool setPollingRate(std::int64_t hz) override;
    bool setLighting(const MouseLightingZone& zone) override;
    MouseDriverVerificationResult verifyRoundTrip(MouseDriverSetting setting) override;

    const std::set<std::uint16_t>& featureBlacklist() const { return featureBlacklist_; }
    platform::Clock& clock() const { return clock_; }

    // Transport.
    // Queues one input report as the callback delivered it.
    void receive(std::uint8_t reportID, const platform::Bytes& report);
    // The result bytes of the matching success reply (at least 16), or none.
    std::optional<platform::Bytes> call(std::uint8_t deviceIndex, std::uint8_t featureIndex,
                                        std::uint8_t function, const platform::Bytes& parameters);
    std::optional<platform::Bytes> awaitResponse(
        double timeout, const std::function<bool(const platform::Bytes&)>& matching);
    // Success replies taken so far from each device index; a caller compares two counts to
    // learn whether the device at an index answered in between. Other devices on the same
    // receiver answer too, and must not count for it.
    using AnsweredCounts = std::array<std::uint64_t, 256>;
    AnsweredCounts answeredCounts() const;

    // Features and device information.
    std::optional<std::uint8_t> featureIndex(std::uint16_t feature, std::uint8_t deviceIndex);
    std::optional<std::string> deviceName(std::uint8_t deviceIndex);
    std::set<std::int64_t> deviceProductIDs(std::uint8_t deviceIndex);
    std::optional<std::int64_t> batteryPercent(std::uint8_t deviceIndex);

    // DPI and report rate.
    struct ExtendedDPIState {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::uint8_t liftOffDistance = 0;
        bool hasY = false;
        bool hasLiftOffDistance = false;
    };
    std::optional<std::int64_t> currentDPI(std::uint8_t deviceIndex);
    std::vector<std::int64_t> availableDPIOptions(std::uint8_t deviceIndex);
    std::vector<std::int64_t> dpiOptions(std::uint8_t deviceIndex, std::uint8_t featureIndex,
                                         std::uint8_t function, std::size_t prefixLength);
    std::optional<ExtendedDPIState> extendedDPIState(std::uint8_t deviceIndex,
                                                     std::uint8_t featureIndex);
    std::pair<std::optional<std::int64_t>, std::vector<std::int64_t>> pollingMetrics(
        std::uint8_t deviceIndex, bool readsValue);
    std::vector<hidpp::ReportRateOption> extendedPollingRateOptions(std::uint8_t deviceIndex,
                                                                    std::uint8_t featureIndex);
    std::vector<hidpp::ReportRateOption> adjustablePollingRateOptions(std::uint8_t deviceIndex,
                                                                      std::uint8_t featureIndex);

    // LED zones and the onboard profile that also stores their effects.
    std::vector<hidpp::LightingZoneMetadata> lightingMetadata(std::uint8_t deviceIndex);
    std::optional<std::vector<MouseLightingZone>> lightingZones(std::uint8_t deviceIndex);
    std::optional<std::vector<MouseLightingZone>> onboardLightingZones(
        const std::vector<hidpp::LightingZoneMetadata>& metadata, std::uint8_t deviceIndex);
    bool setOnboardLighting(const platform::Bytes& record, std::int64_t zoneID,
                            std::uint8_t deviceIndex);
    std::optional<platform::Bytes> readOnboardSector(std::int64_t sector, std::int64_t size,
                                                     std::uint8_t featureIndex,
                                                     std::uint8_t deviceIndex);
    bool writeOnboardSector(platform::Bytes data, std::int64_t sector, std::uint8_t featureIndex,
                            std::uint8_t deviceIndex);
    std::int64_t onboardLightingSlot(std::int64_t zoneID, std::uint8_t deviceIndex);
    bool usesOneBasedProfileIndex(std::uint8_t deviceIndex);

    // Targets behind the interface.
    template <typename Operation>
    auto withTarget(const MouseDeviceTarget& target, Operation&& operation) {
        std::lock_guard lock(targetOperationLock_);
        configureTarget(target.identifier, target.productID, target.productName);
        return operation();
    }
    void configureTarget(const std::string& identifier, std::optional<std::int64_t> productID,
                         const std::string& productName);
    std::optional<std::uint8_t> resolvedDeviceIndex();
    std::optional<std::uint8_t> currentDeviceIndex() const;
    bool ping(std::uint8_t deviceIndex);
    int targetMatchScore(std::uint8_t deviceIndex, std::optional<std::int64_t> productID,
                         const std::string& normalizedName);
    bool supportsMouseSettings(std::uint8_t deviceIndex);
    bool storeResolvedDeviceIndex(std::uint8_t deviceIndex, const std::string& identifier,
                                  std::optional<std::int64_t> productID,
                                  const std::string& normalizedName);

private:
    struct Token {};

public:
    LogitechHIDPPInterface(Token, platform::HidDeviceRef device, std::int64_t locationID,
                           std::set<std::uint16_t> featureBlacklist, platform::Clock& clock);

private:
    struct OnboardProfileContext {
        std::uint8_t featureIndex = 0;
        std::int64_t profileIndex = 0;
        std::int64_t sector = 0;
        std::int64_t sectorSize = 0;
        platform::Bytes data;
    };
    std::optional<OnboardProfileContext> activeOnboardProfile(std::uint8_t deviceIndex);
    std::string lowercasedDeviceName(std::uint8_t deviceIndex);

    struct TargetResolution {
        std::uint8_t deviceIndex = 0;
        double validatedAt = 0;
    };

    std::optional<platform::Bytes> callFeature(std::uint16_t feature, std::uint8_t deviceIndex,
                                               std::uint8_t function,
                                               const platform::Bytes& parameters = {});

    platform::HidDeviceRef device_;
    const std::int64_t locationID_;
    const std::set<std::uint16_t> featureBlacklist_;
    platform::Clock& clock_;
    std::shared_ptr<ProbeLog> log_;
    std::unique_ptr<OpenedHidDevice> opened_;

    // Lock order: targetOperationLock_, transactionLock_, pendingMutex_; and
    // targetOperationLock_, metricsLock_. sessionsLock_ alone.
    std::mutex targetOperationLock_;
    std::mutex transactionLock_;
    std::mutex pendingMutex_;
    std::condition_variable pendingCondition_;
    mutable std::mutex metricsLock_;
    std::mutex sessionsLock_;

    std::deque<platform::Bytes> pending_;
    std::array<std::atomic<std::uint64_t>, 256> answered_{};

    // Used only inside one target operation on the device I/O queue.
    std::map<std::uint8_t, std::map<std::uint16_t, std::uint8_t>> featureIndexes_;
    std::map<std::uint8_t, std::string> deviceNames_;

    // Guarded by metricsLock_.
    std::vector<std::int64_t> cachedPollingRateOptions_;
    std::string targetIdentifier_;
    std::optional<std::int64_t> targetProductID_;
    std::string targetProductName_;
    std::optional<std::uint8_t> deviceIndex_;
    std::map<std::string, TargetResolution> targetResolutions_;
    std::map<std::uint8_t, std::vector<hidpp::LightingZoneMetadata>> lightingMetadataByDevice_;
    std::map<std::uint8_t, std::map<std::int64_t, MouseLightingZone>> lightingZonesByDevice_;

    std::map<std::string, std::shared_ptr<LogitechHIDPPSession>> sessions_;
};

// One mouse served through a HID++ interface: it keeps the mouse's last values, reads each at
// its own pace, backs off while the mouse does not answer and forwards every exchange to the
// interface bound to its mouse.
class LogitechHIDPPSession final : public MouseDeviceDriver {
public:
    LogitechHIDPPSession(std::weak_ptr<LogitechHIDPPInterface> interface, MouseDeviceTarget target,
                         platform::Clock& clock);

    static constexpr double kBatteryInterval = 60;
    static constexpr double kDPIInterval = 0.75;
    static constexpr double kPollingRateInterval = 60;
    static constexpr double kNameInterval = 60;
    static constexpr double kCapabilitiesInterval = 60;
    static constexpr double kLightingInterval = 60;
    static constexpr double kConnectionInterval = 10;

    std::string driverID() const override { return std::string(LogitechHIDPPInterface::kDriverID); }
    std::int64_t locationID() const override;
    std::vector<std::int64_t> pollingRateOptions() const override;
    bool canChangeDPI() const override;
    bool canChangePollingRate() const override { return !pollingRateOptions().empty(); }
    bool canChangeLighting() const override;
    bool reportsConnectionState() const override { return true; }
    std::string sessionKey() const override;
    std::shared_ptr<ProbeLog> probeLog() const override;
    std::optional<MouseConnectionType> reportedConnectionType() const override;
    bool represents(const platform::HidDevice& device) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;
    bool setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) override;
    bool setPollingRate(std::int64_t hz) override;
    bool setLighting(const MouseLightingZone& zone) override;
    MouseDriverVerificationResult verifyRoundTrip(MouseDriverSetting setting) override;

    const MouseDeviceTarget& target() const { return target_; }
    // When the next read may ask the mouse again; none while not backing off.
    std::optional<double> retryAfter() const;

private:
    static bool isDue(std::optional<double> last, double interval, double now);
    MouseDriverMetrics cachedMetricsLocked(MouseDriverMetricFields fields,
                                           std::optional<bool> isConnected) const;
    std::optional<bool> lastKnownConnectionLocked(MouseDriverMetricFields fields) const;
    void recordWriteLocked();

    std::weak_ptr<LogitechHIDPPInterface> interface_;
    const MouseDeviceTarget target_;
    platform::Clock& clock_;

    mutable std::mutex metricsLock_;
    std::optional<std::int64_t> cachedBatteryPercent_;
    std::optional<std::int64_t> cachedDPI_;
    std::optional<std::int64_t> cachedPollingRate_;
    std::optional<std::string> cachedDeviceName_;
    std::vector<std::int64_t> cachedDPIOptions_;
    std::vector<std::int64_t> cachedPollingRateOptions_;
    std::vector<MouseLightingZone> cachedLightingZones_;
    std::optional<double> lastBatteryAttempt_;
    std::optional<double> lastDPIAttempt_;
    std::optional<double> lastPollingRateAttempt_;
    std::optional<double> lastNameAttempt_;
    std::optional<double> lastCapabilitiesAttempt_;
    std::optional<double> lastLightingAttempt_;
    std::optional<double> lastTransportAttempt_;
    std::optional<double> metricsRetryAfter_;
    int metricsFailureCount_ = 0;
    // The last read got no reply at all from the mouse's index; cleared by its next answer.
    bool silent_ = false;
    bool capabilitiesResolved_ = false;
    bool lightingResolved_ = false;
    std::optional<std::uint8_t> resolvedDeviceIndex_;
};

}  // namespace clikora
