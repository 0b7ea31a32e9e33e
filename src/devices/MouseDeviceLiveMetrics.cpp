#include <algorithm>

#include "devices/MouseDeviceManager.h"
#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "support/DisplayText.h"

namespace clikora {

namespace {

constexpr double kLiveInterval = 1.0;
constexpr double kBatteryRetry = 60.0;
// A mouse whose DPI is known is re-read often; one whose DPI was never found only now and then.
constexpr double kKnownDPIRetry = 0.75;
constexpr double kUnknownDPIRetry = 10.0;

template <class T>
std::optional<T> firstPresent(std::initializer_list<std::optional<T>> values) {
    for (const auto& value : values) {
        if (value) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> MouseDeviceManager::liveRefreshInterval() const {
    if ((devicePageUpdatesEnabled_ && devicePageUpdateDeviceID_) ||
        !menuBarUpdateDeviceIDs_.empty()) {
        return kLiveInterval;
    }
    return std::nullopt;
}

std::set<std::string> MouseDeviceManager::liveMetricDeviceIDs() const {
    const auto& managed = managedDeviceIDs.get();
    std::set<std::string> ids;
    for (const auto& id : menuBarUpdateDeviceIDs_) {
        if (managed.count(id)) ids.insert(id);
    }
    if (devicePageUpdatesEnabled_ && devicePageUpdateDeviceID_ &&
        managed.count(*devicePageUpdateDeviceID_)) {
        ids.insert(*devicePageUpdateDeviceID_);
    }
    return ids;
}

MouseDriverMetricFields MouseDeviceManager::liveMetricFields(const std::string& deviceID) const {
    if (devicePageUpdatesEnabled_ && devicePageUpdateDeviceID_ == deviceID) {
        return MouseDriverMetricFields::all;
    }
    auto fields = MouseDriverMetricFields::connection;
    const auto& visible = menuBarDeviceInfoFields.get();
    const auto entry = visible.find(deviceID);
    const auto shows = [&](MenuBarDeviceInfoField field) {
        return entry == visible.end() || entry->second.count(field) > 0;
    };
    if (shows(MenuBarDeviceInfoField::name)) fields.insert(MouseDriverMetricFields::name);
    if (shows(MenuBarDeviceInfoField::battery)) fields.insert(MouseDriverMetricFields::battery);
    if (shows(MenuBarDeviceInfoField::dpi)) fields.insert(MouseDriverMetricFields::dpi);
    if (shows(MenuBarDeviceInfoField::pollingRate)) {
        fields.insert(MouseDriverMetricFields::pollingRate);
    }
    return fields;
}

void MouseDeviceManager::setLiveUpdateDeviceID(const std::optional<std::string>& deviceID) {
    if (deviceID == devicePageUpdateDeviceID_) return;
    devicePageUpdateDeviceID_ = deviceID;
    scheduleRefreshTimer();
    if (deviceID) refreshLiveMetrics();
}

void MouseDeviceManager::setDevicePageUpdatesEnabled(bool enabled) {
    if (enabled == devicePageUpdatesEnabled_) return;
    devicePageUpdatesEnabled_ = enabled;
    scheduleRefreshTimer();
    if (enabled && devicePageUpdateDeviceID_) refreshLiveMetrics();
}

void MouseDeviceManager::setMenuBarUpdateDeviceIDs(const std::set<std::string>& deviceIDs) {
    if (deviceIDs == menuBarUpdateDeviceIDs_) return;
    menuBarUpdateDeviceIDs_ = deviceIDs;
    scheduleRefreshTimer();
    if (!deviceIDs.empty()) refreshLiveMetrics();
}

// Every change of what is watched restarts the period; nothing ticks while nobody watches.
void MouseDeviceManager::scheduleRefreshTimer() {
    refreshTimer_.cancel();
    const auto interval = liveRefreshInterval();
    if (!interval) return;
    refreshTimer_ = mainLoop_.addTimer(*interval, *interval, *interval / 10,
                                       [weak = std::weak_ptr<Lifetime>(lifetime_)] {
                                           if (auto lifetime = weak.lock()) {
                                               lifetime->manager->refreshLiveMetrics();
                                           }
                                       });
}

void MouseDeviceManager::refreshLiveMetrics() {
    // A tick that falls into a pass is lost, not queued: the next tick starts the next pass.
    if (liveRefreshInProgress_) return;
    const auto ids = liveMetricDeviceIDs();
    std::vector<LiveReadJob> jobs;
    for (const auto& device : connectedDevices.get()) {
        if (!ids.count(device.id)) continue;
        const auto hid = hidDevicesByID_.find(device.id);
        if (hid == hidDevicesByID_.end()) continue;
        const auto driver = driversByDeviceID_.find(device.id);
        jobs.push_back(LiveReadJob{
            device.id, hid->second, driver == driversByDeviceID_.end() ? nullptr : driver->second,
            liveMetricFields(device.id),
            LiveMetricValues{device.isConnected, device.batteryPercent, device.dpi,
                             device.pollingRateHz, device.modelName, device.dpiOptions,
                             device.lightingZones},
            device.connectionType});
    }
    if (jobs.empty()) return;
    liveRefreshInProgress_ = true;
    // Driver reads wait for input reports that arrive on the main run loop, and the Bluetooth
    // battery waits for the transport's queue, so the reads run on the device I/O queue.
    metricsQueue_.async([weak = std::weak_ptr<Lifetime>(lifetime_), &mainLoop = mainLoop_,
                         &clock = clock_, schedules = genericMetricSchedules_,
                         jobs = std::move(jobs)] {
        if (weak.expired()) return;
        std::vector<LiveReadResult> results;
        results.reserve(jobs.size());
        for (const auto& job : jobs) results.push_back(readLive(job, *schedules, clock.now()));
        mainLoop.post([weak, results = std::move(results)] {
            if (auto lifetime = weak.lock()) lifetime->manager->mergeLiveResults(results);
        });
    });
}

LiveReadResult MouseDeviceManager::readLive(const LiveReadJob& job,
                                            std::map<std::string, GenericMetricSchedule>& schedules,
                                            double now) {
    std::optional<MouseDriverMetrics> metrics;
    if (job.driver) metrics = job.driver->readMetrics(job.fields);

    auto schedule = schedules.count(job.id) ? schedules[job.id] : GenericMetricSchedule{};
    const bool batteryDue =
        !job.driver && job.fields.contains(MouseDriverMetricFields::battery) &&
        (!schedule.lastBatteryAttempt || now - *schedule.lastBatteryAttempt >= kBatteryRetry);
    const double dpiRetry = job.values.dpi ? kKnownDPIRetry : kUnknownDPIRetry;
    const bool dpiDue = !job.driver && job.fields.contains(MouseDriverMetricFields::dpi) &&
                        (!schedule.lastDPIAttempt || now - *schedule.lastDPIAttempt >= dpiRetry);
    // A read that finds nothing still counts as an attempt.
    if (batteryDue) schedule.lastBatteryAttempt = now;
    if (dpiDue) schedule.lastDPIAttempt = now;
    if (!job.driver) schedules[job.id] = schedule;

    DriverlessReadings readings;
    if (batteryDue) {
        readings.registryBattery = batteryPercent(*job.device);
        if (!readings.registryBattery && job.connectionType == MouseConnectionType::bluetooth) {
            readings.bluetoothBattery = standardBluetoothBattery(*job.device);
        }
    }
    if (dpiDue) readings.genericDPI = dpi(*job.device);
    return composeLiveResult(job, metrics, readings);
}

LiveReadResult MouseDeviceManager::composeLiveResult(
    const LiveReadJob& job, const std::optional<MouseDriverMetrics>& metrics,
    const DriverlessReadings& readings) {
    const MouseDriverMetrics driver = metrics.value_or(MouseDriverMetrics{});
    const auto asked = [&](MouseDriverMetricFields field) { return job.fields.contains(field); };

    const auto& old = job.values;
    LiveReadResult result;
    result.id = job.id;
    result.device = job.device;
    result.driver = job.driver;
    result.values.isConnected = asked(MouseDriverMetricFields::connection)
                                    ? firstPresent({driver.isConnected, old.isConnected})
                                    : old.isConnected;
    if (result.values.isConnected != false) {
        result.values.batteryPercent =
            asked(MouseDriverMetricFields::battery)
                ? firstPresent({driver.batteryPercent, readings.registryBattery,
                                readings.bluetoothBattery, old.batteryPercent})
                : old.batteryPercent;
        result.values.dpi = asked(MouseDriverMetricFields::dpi)
                                ? firstPresent({driver.dpi, readings.genericDPI, old.dpi})
                                : old.dpi;
        result.values.pollingRateHz = asked(MouseDriverMetricFields::pollingRate)
                                          ? firstPresent({driver.pollingRateHz, old.pollingRateHz})
                                          : old.pollingRateHz;
        result.values.dpiOptions = asked(MouseDriverMetricFields::capabilities) && driver.dpiOptions
                                       ? *driver.dpiOptions
                                       : old.dpiOptions;
        result.values.lightingZones =
            asked(MouseDriverMetricFields::lighting) && driver.lightingZones ? *driver.lightingZones
                                                                             : old.lightingZones;
    }
    // The name is the mouse's own text, shown and printed as it is told.
    result.values.modelName =
        asked(MouseDriverMetricFields::name)
            ? firstPresent({driver.deviceName ? std::optional(displayText(*driver.deviceName))
                                              : std::nullopt,
                            old.modelName})
            : old.modelName;
    // Set also when the battery itself was cleared for a disconnected mouse.
    if (driver.batteryPercent) {
        result.sources.battery = "driver";
    } else if (readings.registryBattery) {
        result.sources.battery = "hid_registry";
    } else if (readings.bluetoothBattery) {
        result.sources.battery = "ble_standard";
    }
    if (driver.dpi) {
        result.sources.dpi = "driver";
    } else if (readings.genericDPI) {
        result.sources.dpi = "hid_registry";
    }
    return result;
}

void MouseDeviceManager::mergeLiveResults(const std::vector<LiveReadResult>& results) {
    auto devices = connectedDevices.get();
    for (const auto& result : results) {
        // A mouse plugged in again has a new HID device; a driver attached, replaced or gone
        // since the read makes the read stale too.
        const auto hid = hidDevicesByID_.find(result.id);
        if (hid == hidDevicesByID_.end() || hid->second != result.device) continue;
        const auto attached = driversByDeviceID_.find(result.id);
        const auto* driver =
            attached == driversByDeviceID_.end() ? nullptr : attached->second.get();
        if (driver != result.driver.get()) continue;
        auto device = std::find_if(devices.begin(), devices.end(),
                                   [&](const MouseDevice& d) { return d.id == result.id; });
        if (device == devices.end()) continue;

        if (result.values.isConnected) connectionStates_[result.id] = *result.values.isConnected;
        *device = device->updatingMetrics(
            result.values.batteryPercent, result.values.dpi, result.values.pollingRateHz,
            result.values.modelName, result.values.dpiOptions,
            writeAllowed(MouseDriverSetting::pollingRate, result.id, driver),
            result.values.lightingZones, result.values.isConnected,
            writeAllowed(MouseDriverSetting::dpi, result.id, driver),
            driver ? driver->reportedConnectionType() : std::nullopt);
        if (auto cache = cachedMetrics_.find(result.id); cache != cachedMetrics_.end()) {
            cache->second = CachedMouseMetrics{result.values.batteryPercent, result.values.dpi,
                                               result.values.dpiOptions, result.values.modelName,
                                               result.values.lightingZones};
        }
        auto& sources = metricSources_[result.id];
        if (result.sources.battery) sources.battery = result.sources.battery;
        if (result.sources.dpi) sources.dpi = result.sources.dpi;
        trackCapabilities(*device, driver);
        if (driver && result.values.isConnected != false) {
            scheduleWriteVerification(result.id, result.driver);
        }
    }
    if (devices != connectedDevices.get()) connectedDevices.set(std::move(devices));
    liveRefreshInProgress_ = false;
}

std::optional<std::int64_t> MouseDeviceManager::standardBluetoothBattery(
    const platform::HidDevice& device) {
    std::optional<Uuid> identifier;
    if (const auto text = stringProperty(device, "PhysicalDeviceUniqueID")) {
        identifier = Uuid::parse(*text);
    }
    const auto name = stringProperty(device, "Product").value_or("");
    if (!identifier && name.empty()) return std::nullopt;
    auto* transport = BluetoothBatteryTransport::installed();
    if (!transport) return std::nullopt;
    return transport->readBattery(identifier, name);
}

}  // namespace clikora
