#include "drivers/razer/RazerMouseDriver.h"

#include <cstdio>

#include "support/Text.h"

namespace clikora {

namespace {

constexpr std::int64_t kRazerVendorID = 0x1532;
constexpr std::int64_t kFeatureReportSize = 90;

// The mouse needs this long to have its answer ready.
constexpr double kAnswerWait = 0.031;
constexpr int kAttempts = 5;
constexpr double kSpacing = 0.01;
constexpr int kProbeAttempts = 3;
constexpr double kProbeSpacing = 0.03;
constexpr double kProbeInterval = 10;
constexpr std::array<std::uint8_t, 3> kTransactionCandidates{0xFF, 0x3F, 0x1F};

constexpr double kBatteryInterval = 60;
constexpr double kDPIInterval = 0.75;
constexpr double kPollingRateInterval = 60;
constexpr double kStagesInterval = 5;
constexpr double kConnectionInterval = 10;

// How long one wait for the report lock lasts before it looks again.
constexpr double kLongWait = 3600;

// The stage table holds five stages; a longer one cannot be written back as read.
constexpr std::uint8_t kStagesThatFit = 5;

std::string hexByteText(const char* format, std::uint8_t value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

platform::Bytes prefix(const std::uint8_t* bytes, std::size_t available, std::size_t count) {
    return platform::Bytes(bytes, bytes + std::min(available, count));
}

}  // namespace

std::shared_ptr<RazerMouseDriver> RazerMouseDriver::make(
    const platform::HidDeviceRef& device,
    std::optional<std::vector<std::int64_t>> pollingRateOverride,
    std::optional<std::uint8_t> transactionID, const MouseDriverEnvironment& environment) {
    if (!device) return nullptr;
    const auto location = device->integerProperty("LocationID");
    if (!location || device->integerProperty("MaxFeatureReportSize") != kFeatureReportSize) {
        return nullptr;
    }
    return std::make_shared<RazerMouseDriver>(
        Made{device, *location, std::move(pollingRateOverride), transactionID,
             device->integerProperty("ProductID"), device->textProperty("Transport")},
        environment.clock);
}

void RazerMouseDriver::ClockedMutex::lock() {
    std::unique_lock lock(mutex_);
    while (!clock_.waitFor(lock, released_, kLongWait, [this] { return !held_; })) {
    }
    held_ = true;
}

void RazerMouseDriver::ClockedMutex::unlock() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
}

RazerMouseDriver::RazerMouseDriver(Made made, platform::Clock& clock)
    : clock_(clock),
      device_(std::move(made.device)),
      locationID_(made.locationID),
      pollingRateOverride_(std::move(made.pollingRateOverride)),
      productID_(made.productID),
      transport_(std::move(made.transport)),
      log_(std::make_shared<ProbeLog>(clock)),
      reportLock_(clock),
      transactionID_(made.transactionID) {}

std::optional<std::uint8_t> RazerMouseDriver::transactionID() const {
    std::lock_guard lock(reportLock_);
    return transactionID_;
}

bool RazerMouseDriver::represents(const platform::HidDevice& device) const {
    return &device == device_.get();
}

std::int64_t RazerMouseDriver::bindingScore(const MouseDeviceTarget& target) const {
    if (target.device && represents(*target.device)) return 100;
    if (target.locationID == locationID_ && target.vendorID == kRazerVendorID &&
        target.productID == productID_) {
        return 90;
    }
    return 0;
}

bool RazerMouseDriver::canChangeDPI() const {
    std::lock_guard lock(metricsLock_);
    return !cachedDPIOptions_.empty();
}

// A receiver's interface is on USB too; only a mouse that reports a battery is taken to be
// wireless behind it.
std::optional<MouseConnectionType> RazerMouseDriver::reportedConnectionType() const {
    if (!transport_ || asciiLowercased(*transport_) != "usb") return std::nullopt;
    std::lock_guard lock(metricsLock_);
    if (!cachedBatteryPercent_) return std::nullopt;
    return MouseConnectionType::wirelessReceiver;
}

// --- Transport ---

std::optional<razer::Report> RazerMouseDriver::response(const razer::Command& command) {
    std::lock_guard lock(reportLock_);
    const auto transactionID = resolvedTransactionID();
    if (!transactionID) return std::nullopt;
    return exchange(*transactionID, command, kAttempts, kSpacing);
}

std::optional<razer::Report> RazerMouseDriver::exchange(std::uint8_t transactionID,
                                                        const razer::Command& command, int attempts,
                                                        double spacing) {
    const auto frame = razer::request(transactionID, command);
    const platform::Bytes sent(frame.begin(), frame.end());
    const auto label = razer::label(command.commandClass, command.commandID);
    const std::size_t sentLength =
        std::max<std::size_t>(command.dataSize, command.arguments.size()) + razer::kArgumentOffset;
    log_->append(ProbeLog::Direction::sent, label, prefix(frame.data(), frame.size(), sentLength));

    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto sendStatus = device_->setReport(platform::HidReportType::feature, 0, sent);
        if (sendStatus != platform::HidStatus::success) {
            char note[64];
            std::snprintf(note, sizeof note, "%s send failed 0x%08X", label.c_str(),
                          platform::returnCode(sendStatus));
            log_->append(ProbeLog::Direction::note, note);
            return std::nullopt;
        }
        clock_.sleepFor(kAnswerWait);
        platform::Bytes reply(razer::kReportSize, 0);
        const auto readStatus = device_->getReport(platform::HidReportType::feature, 0, reply);
        if (readStatus == platform::HidStatus::success) {
            const std::size_t replySize = reply.size() > 5 ? reply[5] : 0;
            const std::size_t shown =
                std::max<std::size_t>(command.dataSize, replySize) + razer::kArgumentOffset;
            log_->append(ProbeLog::Direction::received, label,
                         prefix(reply.data(), reply.size(), shown));
            if (razer::accepts(reply, transactionID, command)) {
                razer::Report accepted{};
                std::copy(reply.begin(), reply.end(), accepted.begin());
                return accepted;
            }
        }
        clock_.sleepFor(spacing);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> RazerMouseDriver::resolvedTransactionID() {
    if (transactionID_) return transactionID_;
    const double now = clock_.now();
    if (lastTransactionProbe_ && now - *lastTransactionProbe_ < kProbeInterval) {
        return std::nullopt;
    }
    lastTransactionProbe_ = now;
    const auto probe = razer::transactionProbe();
    for (const auto candidate : kTransactionCandidates) {
        log_->append(ProbeLog::Direction::note,
                     hexByteText("probe transaction id 0x%02X", candidate));
        const auto reply = exchange(candidate, probe, kProbeAttempts, kProbeSpacing);
        // A busy answer passes the exchange but proves nothing about the id.
        if (reply && (*reply)[0] == razer::kStatusSuccess) {
            transactionID_ = candidate;
            log_->append(ProbeLog::Direction::note,
                         hexByteText("transaction id 0x%02X confirmed", candidate));
            return transactionID_;
        }
    }
    return std::nullopt;
}

// --- Metrics ---

MouseDriverMetrics RazerMouseDriver::readMetrics(MouseDriverMetricFields fields) {
    using F = MouseDriverMetricFields;
    const double t0 = clock_.now();
    bool batteryDue, dpiDue, pollingDue, stagesDue, connectionDue;
    {
        std::lock_guard lock(metricsLock_);
        batteryDue = fields.contains(F::battery) &&
                     batteryRetry_.shouldAttempt(lastBatteryAttempt_, kBatteryInterval, t0);
        dpiDue =
            fields.contains(F::dpi) && dpiRetry_.shouldAttempt(lastDPIAttempt_, kDPIInterval, t0);
        pollingDue =
            fields.contains(F::pollingRate) &&
            pollingRateRetry_.shouldAttempt(lastPollingRateAttempt_, kPollingRateInterval, t0);
        stagesDue = fields.contains(F::capabilities) && !dpiStagesResolved_ &&
                    stagesRetry_.shouldAttempt(lastStagesAttempt_, kStagesInterval, t0);
        connectionDue =
            fields.contains(F::connection) && !batteryDue && !dpiDue && !pollingDue && !stagesDue &&
            connectionRetry_.shouldAttempt(lastTransportAttempt_, kConnectionInterval, t0);
        if (batteryDue) lastBatteryAttempt_ = t0;
        if (dpiDue) lastDPIAttempt_ = t0;
        if (pollingDue) lastPollingRateAttempt_ = t0;
        if (stagesDue) lastStagesAttempt_ = t0;
        if (batteryDue || dpiDue || pollingDue || stagesDue || connectionDue) {
            lastTransportAttempt_ = t0;
        }
    }
    const bool anythingDue = batteryDue || dpiDue || pollingDue || stagesDue || connectionDue;

    bool answered = false;
    std::optional<std::int64_t> battery, dpi, pollingRate;
    std::optional<razer::DPIStages> stages;
    if (batteryDue) {
        if (const auto reply = response(razer::batteryQuery())) {
            answered = true;
            battery = razer::batteryPercent(*reply);
        }
    }
    if (dpiDue || connectionDue) {
        if (const auto reply = response(razer::currentDPIQuery())) {
            answered = true;
            if (dpiDue) dpi = razer::currentDPI(*reply);
        }
    }
    if (pollingDue) {
        const auto reading = readPollingRate();
        answered = answered || reading.reply.has_value();
        pollingRate = reading.hz;
    }
    if (stagesDue) {
        if (const auto reply = response(razer::stageTableQuery())) {
            answered = true;
            stages = razer::dpiStages(*reply);
        }
    }

    const double t1 = clock_.now();
    MouseDriverMetrics metrics;
    std::lock_guard lock(metricsLock_);
    if (batteryDue) {
        if (battery) {
            cachedBatteryPercent_ = battery;
            batteryRetry_.recordSuccess();
        } else {
            batteryRetry_.recordFailure(t1);
        }
    }
    if (dpiDue) {
        if (dpi) {
            cachedDPI_ = dpi;
            dpiRetry_.recordSuccess();
        } else {
            dpiRetry_.recordFailure(t1);
        }
    }
    if (pollingDue) {
        if (pollingRate) {
            cachedPollingRate_ = pollingRate;
            pollingRateRetry_.recordSuccess();
        } else {
            pollingRateRetry_.recordFailure(t1);
        }
    }
    if (stagesDue) {
        if (stages && !stages->options.empty()) {
            cachedDPIOptions_ = stages->options;
            dpiStagesResolved_ = true;
            stagesRetry_.recordSuccess();
            if (stages->activeDPI && !dpi) cachedDPI_ = stages->activeDPI;
        } else {
            stagesRetry_.recordFailure(t1);
        }
    }
    if (fields.contains(F::connection) && anythingDue) {
        if (answered) {
            connectionRetry_.recordSuccess();
        } else {
            connectionRetry_.recordFailure(t1);
        }
    }
    if (fields.contains(F::connection) && answered) metrics.isConnected = true;
    if (fields.contains(F::battery)) metrics.batteryPercent = cachedBatteryPercent_;
    if (fields.contains(F::dpi)) metrics.dpi = cachedDPI_;
    if (fields.contains(F::pollingRate)) metrics.pollingRateHz = cachedPollingRate_;
    if (fields.contains(F::capabilities) && !cachedDPIOptions_.empty()) {
        metrics.dpiOptions = cachedDPIOptions_;
    }
    return metrics;
}

// --- DPI ---

bool RazerMouseDriver::setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) {
    // Also refuses lists that one-byte counts and ids or two-byte DPIs cannot carry, rather
    // than sending a table that says something else.
    auto table = razer::stageTableSetting(dpi, options);
    if (!table) return false;
    if (!response(razer::stageTableWrite(std::move(*table)))) return false;
    const double now = clock_.now();
    std::lock_guard lock(metricsLock_);
    cachedDPI_ = dpi;
    cachedDPIOptions_ = options;
    lastDPIAttempt_ = now;
    dpiStagesResolved_ = !options.empty();
    dpiRetry_.recordSuccess();
    if (!options.empty()) stagesRetry_.recordSuccess();
    connectionRetry_.recordSuccess();
    lastTransportAttempt_ = now;
    return true;
}

std::optional<std::vector<std::uint8_t>> RazerMouseDriver::readStagesPayload() {
    const auto reply = response(razer::stageTableQuery());
    if (!reply) return std::nullopt;
    return razer::stageTable(*reply);
}

MouseDriverVerificationResult RazerMouseDriver::verifyDPIRoundTrip() {
    using R = MouseDriverVerificationResult;
    log_->append(ProbeLog::Direction::note, "verify dpi round trip");
    const auto before = readStagesPayload();
    if (!before) return R::unavailable;
    const std::uint8_t count = (*before)[2];
    if (count > kStagesThatFit) return R::unavailable;
    if (!response(razer::stageTableWrite(*before))) return R::rejected;
    const auto after = readStagesPayload();
    if (!after) return R::rejected;
    const std::size_t compared = std::min<std::size_t>(razer::kStageTableSize, 3 + 7 * count);
    // The leading 0x01 is the storage the mouse was asked about, not part of the setting.
    for (std::size_t i = 1; i < compared; ++i) {
        if ((*before)[i] != (*after)[i]) return R::rejected;
    }
    return R::confirmed;
}

MouseDriverVerificationResult RazerMouseDriver::verifyRoundTrip(MouseDriverSetting setting) {
    if (setting == MouseDriverSetting::pollingRate) return verifyPollingRoundTrip();
    return verifyDPIRoundTrip();
}

}  // namespace clikora
