#include <algorithm>
#include <cmath>

#include "drivers/logitech/LogitechHIDPPInterface.h"

namespace clikora {

namespace {
constexpr int kMaxFailureCount = 5;
constexpr double kFirstRetryDelay = 5;
constexpr double kMaxRetryDelay = 60;
}  // namespace

LogitechHIDPPSession::LogitechHIDPPSession(std::weak_ptr<LogitechHIDPPInterface> interface,
                                           MouseDeviceTarget target, platform::Clock& clock)
    : interface_(std::move(interface)), target_(std::move(target)), clock_(clock) {}

std::int64_t LogitechHIDPPSession::locationID() const {
    if (auto interface = interface_.lock()) return interface->locationID();
    return target_.locationID.value_or(0);
}

std::vector<std::int64_t> LogitechHIDPPSession::pollingRateOptions() const {
    std::lock_guard lock(metricsLock_);
    return cachedPollingRateOptions_;
}

bool LogitechHIDPPSession::canChangeDPI() const {
    std::lock_guard lock(metricsLock_);
    return !cachedDPIOptions_.empty();
}

bool LogitechHIDPPSession::canChangeLighting() const {
    std::lock_guard lock(metricsLock_);
    return !cachedLightingZones_.empty();
}

std::string LogitechHIDPPSession::sessionKey() const {
    return driverID() + "|" + std::to_string(locationID()) + "|" + target_.identifier;
}

std::shared_ptr<ProbeLog> LogitechHIDPPSession::probeLog() const {
    if (auto interface = interface_.lock()) return interface->probeLog();
    return nullptr;
}

std::optional<MouseConnectionType> LogitechHIDPPSession::reportedConnectionType() const {
    std::lock_guard lock(metricsLock_);
    if (resolvedDeviceIndex_ && *resolvedDeviceIndex_ >= 1 && *resolvedDeviceIndex_ <= 6) {
        return MouseConnectionType::wirelessReceiver;
    }
    return std::nullopt;
}

bool LogitechHIDPPSession::represents(const platform::HidDevice& device) const {
    return &device == target_.device.get();
}

std::optional<double> LogitechHIDPPSession::retryAfter() const {
    std::lock_guard lock(metricsLock_);
    return metricsRetryAfter_;
}

bool LogitechHIDPPSession::isDue(std::optional<double> last, double interval, double now) {
    return !last || now - *last >= interval;
}

MouseDriverMetrics LogitechHIDPPSession::cachedMetricsLocked(
    MouseDriverMetricFields fields, std::optional<bool> isConnected) const {
    MouseDriverMetrics metrics;
    metrics.isConnected = isConnected;
    if (fields.contains(MouseDriverMetricFields::battery)) {
        metrics.batteryPercent = cachedBatteryPercent_;
    }
    if (fields.contains(MouseDriverMetricFields::dpi)) metrics.dpi = cachedDPI_;
    if (fields.contains(MouseDriverMetricFields::pollingRate)) {
        metrics.pollingRateHz = cachedPollingRate_;
    }
    if (fields.contains(MouseDriverMetricFields::name)) metrics.deviceName = cachedDeviceName_;
    if (fields.contains(MouseDriverMetricFields::capabilities) && !cachedDPIOptions_.empty()) {
        metrics.dpiOptions = cachedDPIOptions_;
    }
    if (fields.contains(MouseDriverMetricFields::lighting) && !cachedLightingZones_.empty()) {
        metrics.lightingZones = cachedLightingZones_;
    }
    return metrics;
}

MouseDriverMetrics LogitechHIDPPSession::readMetrics(MouseDriverMetricFields fields) {
    auto interface = interface_.lock();
    if (!interface) {
        MouseDriverMetrics gone;
        gone.isConnected = false;
        return gone;
    }

    MouseDriverMetricFields due;
    {
        const double now = clock_.now();
        std::lock_guard lock(metricsLock_);
        if (!metricsRetryAfter_ || now >= *metricsRetryAfter_) {
            const struct {
                MouseDriverMetricFields field;
                bool condition;
                std::optional<double>& last;
                double interval;
            } schedule[] = {
                {MouseDriverMetricFields::battery, true, lastBatteryAttempt_, kBatteryInterval},
                {MouseDriverMetricFields::dpi, true, lastDPIAttempt_, kDPIInterval},
                {MouseDriverMetricFields::pollingRate, true, lastPollingRateAttempt_,
                 kPollingRateInterval},
                {MouseDriverMetricFields::name, !cachedDeviceName_, lastNameAttempt_,
                 kNameInterval},
                {MouseDriverMetricFields::capabilities, !capabilitiesResolved_,
                 lastCapabilitiesAttempt_, kCapabilitiesInterval},
                {MouseDriverMetricFields::lighting, !lightingResolved_, lastLightingAttempt_,
                 kLightingInterval},
            };
            for (const auto& entry : schedule) {
                if (fields.contains(entry.field) && entry.condition &&
                    isDue(entry.last, entry.interval, now)) {
                    due.insert(entry.field);
                    entry.last = now;
                }
            }
            if (fields.contains(MouseDriverMetricFields::connection) && due.isEmpty() &&
                isDue(lastTransportAttempt_, kConnectionInterval, now)) {
                due.insert(MouseDriverMetricFields::connection);
            }
            if (!due.isEmpty()) lastTransportAttempt_ = now;
        }
        if (due.isEmpty()) return cachedMetricsLocked(fields, lastKnownConnectionLocked(fields));
    }

    struct Outcome {
        MouseDriverMetrics metrics;
        std::vector<std::int64_t> options;
        std::optional<std::uint8_t> index;
        bool answered = false;
    };
    const Outcome outcome = interface->withTarget(target_, [&] {
        const auto before = interface->answeredCounts();
        Outcome result;
        result.metrics = interface->readMetrics(due);
        result.options = interface->pollingRateOptions();
        result.index = interface->currentDeviceIndex();
        result.answered =
            result.index && interface->answeredCounts()[*result.index] != before[*result.index];
        return result;
    });

    const double now = clock_.now();
    std::lock_guard lock(metricsLock_);
    const auto& m = outcome.metrics;
    if (outcome.index) resolvedDeviceIndex_ = outcome.index;
    // Values kept by the interface (report-rate options, a name read while scanning) prove
    // nothing about the mouse now: a read counts only when the mouse itself answered during it,
    // at the index it resolved to, not another device on its receiver.
    const bool brought = m.batteryPercent || m.dpi || m.pollingRateHz || m.deviceName ||
                         m.dpiOptions || !outcome.options.empty() || m.lightingZones;
    const bool success = (brought && outcome.answered) ||
                         (due == MouseDriverMetricFields::connection && m.isConnected == true);
    if (m.batteryPercent) cachedBatteryPercent_ = m.batteryPercent;
    if (m.dpi) cachedDPI_ = m.dpi;
    if (m.pollingRateHz) cachedPollingRate_ = m.pollingRateHz;
    if (m.deviceName) cachedDeviceName_ = m.deviceName;
    if (m.dpiOptions && !m.dpiOptions->empty()) cachedDPIOptions_ = *m.dpiOptions;
    if (!outcome.options.empty()) cachedPollingRateOptions_ = outcome.options;
    if (m.lightingZones && !m.lightingZones->empty()) cachedLightingZones_ = *m.lightingZones;
    if (due.contains(MouseDriverMetricFields::capabilities) &&
        (m.dpiOptions || !outcome.options.empty())) {
        capabilitiesResolved_ = true;
    }
    if (due.contains(MouseDriverMetricFields::lighting) && m.lightingZones) {
        lightingResolved_ = true;
    }
    // A mouse that answered anything at its index is there, even when the read brought nothing.
    silent_ = !success && !outcome.answered;
    if (success) {
        metricsFailureCount_ = 0;
        metricsRetryAfter_.reset();
    } else {
        metricsFailureCount_ = std::min(metricsFailureCount_ + 1, kMaxFailureCount);
        metricsRetryAfter_ =
            now +
            std::min(kMaxRetryDelay, kFirstRetryDelay * std::pow(2.0, metricsFailureCount_ - 1));
    }
    std::optional<bool> connected = lastKnownConnectionLocked(fields);
    if (fields.contains(MouseDriverMetricFields::connection) && success) connected = true;
    return cachedMetricsLocked(fields, connected);
}

std::optional<bool> LogitechHIDPPSession::lastKnownConnectionLocked(
    MouseDriverMetricFields fields) const {
    // The device manager keeps the last connection state it was told; a silent mouse must say so,
    // or the state of its last answer would stand through the whole back-off.
    if (fields.contains(MouseDriverMetricFields::connection) && silent_) return false;
    return std::nullopt;
}

void LogitechHIDPPSession::recordWriteLocked() {
    silent_ = false;
    metricsFailureCount_ = 0;
    metricsRetryAfter_.reset();
}

bool LogitechHIDPPSession::setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) {
    auto interface = interface_.lock();
    if (!interface || !canChangeDPI()) return false;
    const bool accepted =
        interface->withTarget(target_, [&] { return interface->setDPI(dpi, options); });
    if (accepted) {
        const double now = clock_.now();
        std::lock_guard lock(metricsLock_);
        cachedDPI_ = dpi;
        cachedDPIOptions_ = options;
        lastDPIAttempt_ = now;
        recordWriteLocked();
    }
    return accepted;
}

bool LogitechHIDPPSession::setPollingRate(std::int64_t hz) {
    auto interface = interface_.lock();
    if (!interface) return false;
    const auto options = pollingRateOptions();
    if (std::find(options.begin(), options.end(), hz) == options.end()) return false;
    const bool accepted =
        interface->withTarget(target_, [&] { return interface->setPollingRate(hz); });
    if (accepted) {
        const double now = clock_.now();
        std::lock_guard lock(metricsLock_);
        cachedPollingRate_ = hz;
        lastPollingRateAttempt_ = now;
        recordWriteLocked();
    }
    return accepted;
}

bool LogitechHIDPPSession::setLighting(const MouseLightingZone& zone) {
    auto interface = interface_.lock();
    if (!interface || !canChangeLighting()) return false;
    const bool accepted =
        interface->withTarget(target_, [&] { return interface->setLighting(zone); });
    if (accepted) {
        const double now = clock_.now();
        std::lock_guard lock(metricsLock_);
        auto it =
            std::find_if(cachedLightingZones_.begin(), cachedLightingZones_.end(),
                         [&](const MouseLightingZone& cached) { return cached.id == zone.id; });
        if (it != cachedLightingZones_.end()) *it = zone;
        lastLightingAttempt_ = now;
        recordWriteLocked();
    }
    return accepted;
}

MouseDriverVerificationResult LogitechHIDPPSession::verifyRoundTrip(MouseDriverSetting setting) {
    auto interface = interface_.lock();
    if (!interface) return MouseDriverVerificationResult::unavailable;
    return interface->withTarget(target_, [&] { return interface->verifyRoundTrip(setting); });
}

}  // namespace clikora
