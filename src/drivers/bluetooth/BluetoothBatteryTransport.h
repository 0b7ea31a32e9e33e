#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/MouseDriverTypes.h"
#include "drivers/ProbeLog.h"
#include "drivers/bluetooth/RazerBluetoothProtocol.h"
#include "platform/BluetoothCentral.h"
#include "platform/Clock.h"
#include "platform/WorkItem.h"
#include "support/ProcessWide.h"
#include "support/Uuid.h"

namespace clikora {

namespace platform {
class SerialQueue;
}

// The battery, DPI and DPI stages of one Bluetooth mouse, as handed to callers.
struct RazerBluetoothMetrics {
    std::optional<std::int64_t> batteryPercent;
    std::optional<std::int64_t> dpi;
    std::vector<std::int64_t> dpiOptions;
    bool operator==(const RazerBluetoothMetrics&) const = default;
};

// Back-off of one kind of read for one mouse: 2, 4, 8, 16, 32, then 60 s after failures.
struct RazerBluetoothRetryState {
    std::int64_t failureCount = 0;
    std::optional<double> retryAfter;

    bool allowsAttempt(double now) const { return !retryAfter || now >= *retryAfter; }
    void recordSuccess() {
        failureCount = 0;
        retryAfter.reset();
    }
    void recordFailure(double now);
};

// Everything known of one mouse; times are wall-clock seconds.
struct RazerBluetoothMetricCache {
    std::optional<std::int64_t> batteryPercent;
    std::optional<std::int64_t> dpi;
    std::vector<std::int64_t> dpiOptions;
    std::optional<double> batteryUpdatedAt;
    std::optional<double> dpiUpdatedAt;
    RazerBluetoothRetryState batteryRetry;
    RazerBluetoothRetryState dpiRetry;

    std::optional<RazerBluetoothMetrics> metrics() const;
};

// The process's one Bluetooth LE central. It finds and connects mice, discovers their services,
// reads the standard battery level of any mouse and speaks Razer's vendor service for battery
// and DPI stages. Its state lives on its own serial queue, where the central's callbacks and its
// timers run too, so it takes no locks; callers hop onto that queue and wait a bounded time.
// Reads are paced per mouse and answered from memory when not due.
// The process-wide base comes last: it is torn down first, while the object is still whole.
class BluetoothBatteryTransport final : private platform::BluetoothCentralManagerDelegate,
                                        private platform::BluetoothPeripheralDelegate,
                                        public ProcessWide<BluetoothBatteryTransport> {
public:
    static constexpr std::string_view queueLabel = "com.quenlow.Tarrowby.razerBluetooth";
    static constexpr double callerTimeout = 4.0;
    static constexpr double operationTimeout = 3.5;
    static constexpr double batteryInterval = 60.0;
    static constexpr double dpiInterval = 0.75;
    static constexpr double acknowledgedQuietDelay = 0.7;
    static constexpr double notifiedQuietDelay = 0.12;
    // The request id before the first request; each request takes the next one.
    static constexpr std::uint8_t firstRequestID = 0x30;

    // The stack makes the central on first use; it and the clock must outlive the transport.
    BluetoothBatteryTransport(platform::Clock& clock, platform::BluetoothStack& stack);
    ~BluetoothBatteryTransport() override;
    BluetoothBatteryTransport(const BluetoothBatteryTransport&) = delete;
    BluetoothBatteryTransport& operator=(const BluetoothBatteryTransport&) = delete;

    // None of these may be called on the transport's own queue; there they answer nothing.
    // Battery, DPI and stage list of one mouse, from memory or a new read; waits up to 4 s.
    std::optional<RazerBluetoothMetrics> readMetrics(const std::optional<Uuid>& identifier,
                                                     const std::string& name,
                                                     MouseDriverMetricFields fields,
                                                     bool vendorExtensions = true);
    // The standard battery level of any Bluetooth mouse, without vendor requests; waits up to
    // 4 s. What the device manager asks for every Bluetooth mouse.
    std::optional<std::int64_t> readBattery(const std::optional<Uuid>& identifier,
                                            const std::string& name);
    // Makes the stage holding `dpi` active; true when the mouse confirmed it. Waits up to 4 s.
    bool setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options,
                const std::optional<Uuid>& identifier, const std::string& name);
    // Whether a validated stage table is known and vendor DPI is usable for the mouse.
    bool hasValidatedDPI(const std::optional<Uuid>& identifier, const std::string& name);
    const std::shared_ptr<ProbeLog>& probeLog() const { return probeLog_; }

    // The name lower-cased, keeping only letters and numbers.
    static std::string normalized(std::string_view name);
    // The identifier's canonical text when there is one, else the normalized name.
    static std::string cacheKey(const std::optional<Uuid>& identifier, std::string_view name);

private:
    enum class Phase {
        locating,
        discovering,
        readingStandardBattery,
        enablingVendorNotifications,
        readingVendorBattery,
        readingDPI,
        writingDPI,
    };

    struct PeripheralSession {
        platform::BluetoothPeripheralRef peripheral;
        platform::BluetoothCharacteristicRef batteryCharacteristic;
        platform::BluetoothCharacteristicRef vendorWriteCharacteristic;
        platform::BluetoothCharacteristicRef vendorNotifyCharacteristic;
    };

    using ReadCompletion = std::function<void(const std::optional<RazerBluetoothMetrics>&)>;
    using WriteCompletion = std::function<void(bool)>;

    // Requests and caches.
    void begin(const std::optional<Uuid>& identifier, const std::string& name, bool readBattery,
               bool readDPI, bool vendorExtensions, ReadCompletion completion);
    // What both starts share: a new token, the target, nothing gathered, the time-out armed
    // and location under way.
    void startOperation(const std::optional<Uuid>& identifier, const std::string& name,
                        const std::string& key);
    void armOperationTimeout();
    void startLocating();

    // Operations, location and connection.
    void beginDPIWrite(std::int64_t dpi, const RazerBluetoothDPIStages& snapshot,
                       const std::string& cacheKey, const std::optional<Uuid>& identifier,
                       const std::string& name, WriteCompletion completion);
    void finish(bool success = false, std::optional<Uuid> token = std::nullopt);
    void locatePeripheral();
    bool matchesTarget(const platform::BluetoothPeripheral& peripheral) const;
    // 3 by identifier, 2 by the same name, 1 by one name containing the other, 0 no match.
    int matchQuality(const platform::BluetoothPeripheral& peripheral) const;
    void attach(platform::BluetoothPeripheralRef peripheral);
    std::vector<platform::BluetoothUUID> requestedServiceUUIDs() const;
    void prepareConnectedPeripheral(const platform::BluetoothPeripheralRef& peripheral);
    void beginReads();
    void invalidatePeripheralSession(const platform::BluetoothPeripheralRef& peripheral);
    void invalidateAllPeripheralSessions();
    bool isCurrent(const platform::BluetoothPeripheral& peripheral) const;
    void clearCurrentPeripheral();

    // Discovery.
    bool hasRequiredCharacteristics() const;

    // The vendor protocol.
    void beginVendorReads();
    void beginVendorOperation();
    void readVendorBattery();
    void readDPI();
    void writeDPI();
    void sendVendorRead(const RazerBluetoothProtocol::Command& command);
    void sendVendorWrite(const RazerBluetoothProtocol::Command& command,
                         const platform::Bytes& payload);
    void issueRequest(const RazerBluetoothProtocol::Command& command,
                      const platform::Bytes& payload);
    void sendNextVendorWrite();
    void scheduleVendorCompletion(double delay = notifiedQuietDelay);
    void completeVendorExchange(const Uuid& token);
    std::optional<platform::Bytes> vendorPayload() const;

    // BluetoothCentralManagerDelegate
    void centralManagerDidUpdateState(platform::BluetoothCentralManager& central) override;
    void centralManagerDidDiscover(platform::BluetoothCentralManager& central,
                                   const platform::BluetoothPeripheralRef& peripheral,
                                   std::int64_t rssi) override;
    void centralManagerDidConnect(platform::BluetoothCentralManager& central,
                                  const platform::BluetoothPeripheralRef& peripheral) override;
    void centralManagerDidFailToConnect(
        platform::BluetoothCentralManager& central,
        const platform::BluetoothPeripheralRef& peripheral,
        const std::optional<platform::BluetoothError>& error) override;
    void centralManagerDidDisconnect(platform::BluetoothCentralManager& central,
                                     const platform::BluetoothPeripheralRef& peripheral,
                                     const std::optional<platform::BluetoothError>& error) override;

    // BluetoothPeripheralDelegate
    void peripheralDidDiscoverServices(
        const platform::BluetoothPeripheralRef& peripheral,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidDiscoverCharacteristics(
        const platform::BluetoothPeripheralRef& peripheral,
        const platform::BluetoothServiceRef& service,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidModifyServices(
        const platform::BluetoothPeripheralRef& peripheral,
        const std::vector<platform::BluetoothServiceRef>& invalidated) override;
    void peripheralDidUpdateValue(const platform::BluetoothPeripheralRef& peripheral,
                                  const platform::BluetoothCharacteristicRef& characteristic,
                                  const std::optional<platform::Bytes>& value,
                                  const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidUpdateNotificationState(
        const platform::BluetoothPeripheralRef& peripheral,
        const platform::BluetoothCharacteristicRef& characteristic,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidWriteValue(const platform::BluetoothPeripheralRef& peripheral,
                                 const platform::BluetoothCharacteristicRef& characteristic,
                                 const std::optional<platform::BluetoothError>& error) override;

    // Guard of every peripheral callback: an operation runs and the peripheral is the current.
    bool acceptsCallback(const platform::BluetoothPeripheral& peripheral) const;

    platform::Clock& clock_;
    platform::BluetoothStack& stack_;
    std::shared_ptr<ProbeLog> probeLog_;
    const platform::BluetoothUUID batteryServiceUUID_;
    const platform::BluetoothUUID batteryLevelUUID_;
    const platform::BluetoothUUID vendorServiceUUID_;
    const platform::BluetoothUUID vendorWriteUUID_;
    const platform::BluetoothUUID vendorNotifyUUID_;

    // Everything below is confined to the queue.
    std::unique_ptr<platform::BluetoothCentralManager> central_;
    platform::BluetoothPeripheralRef peripheral_;
    platform::BluetoothCharacteristicRef batteryCharacteristic_;
    platform::BluetoothCharacteristicRef vendorWriteCharacteristic_;
    platform::BluetoothCharacteristicRef vendorNotifyCharacteristic_;
    std::set<std::string> pendingServiceUUIDs_;
    Phase phase_ = Phase::locating;
    std::optional<Uuid> targetIdentifier_;
    std::string targetName_;
    std::optional<std::string> peripheralCacheKey_;
    std::optional<Uuid> operationToken_;
    ReadCompletion completion_;
    WriteCompletion dpiWriteCompletion_;
    bool readBatteryRequested_ = false;
    bool readDPIRequested_ = false;
    bool vendorRequested_ = true;
    std::set<std::string> vendorDPIDisabled_;
    std::optional<std::int64_t> batteryPercent_;
    std::optional<std::int64_t> dpi_;
    std::optional<RazerBluetoothDPIStages> dpiStages_;
    std::optional<std::int64_t> requestedDPI_;
    std::optional<RazerBluetoothDPIStages> writeSnapshot_;
    std::optional<std::string> activeCacheKey_;
    std::uint8_t requestID_ = firstRequestID;
    std::optional<std::uint8_t> activeRequestID_;
    std::vector<platform::Bytes> notificationFrames_;
    std::vector<platform::Bytes> pendingVendorWrites_;
    platform::WorkItem timeoutWorkItem_;
    platform::WorkItem vendorIdleWorkItem_;
    std::map<std::string, RazerBluetoothMetricCache> cache_;
    std::map<std::string, RazerBluetoothDPIStages> stageCache_;
    std::map<Uuid, PeripheralSession> peripheralSessions_;

    // Last, so that it is destroyed first: queued work still finds every member alive.
    std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace clikora
