#include "drivers/steelseries/SteelSeriesMouseDriver.h"

#include <algorithm>
#include <cstdio>

#include "support/Algorithms.h"

namespace clikora {

namespace {

constexpr std::int64_t kSteelSeriesVendorID = 0x1038;
// Vendor-defined usage pages start here.
constexpr std::int64_t kVendorUsagePage = 0xFF00;
constexpr std::size_t kLeastInputBuffer = 64;
constexpr std::size_t kHandshakeReplyMinimum = 2;
constexpr std::size_t kHandshakeReplyMaximum = 3;
constexpr std::size_t kSettingsReplyMinimum = 32;
constexpr std::size_t kSettingsFrameSize = 64;
constexpr double kProtocolRetryInterval = 5;
constexpr double kDpiSettingsInterval = 0.75;
constexpr double kConnectionSettingsInterval = 10;

std::vector<std::int64_t> defaultDPIOptions() {
    std::vector<std::int64_t> list;
    for (std::int64_t dpi = 100; dpi <= 18000; dpi += 100) list.push_back(dpi);
    return list;
}

// Version 1 frames are 32 bytes, later ones 64; the size the device declares may leave out
// the report id.
std::int64_t requiredOutputSize(const std::optional<std::int64_t>& version) {
    return version && *version >= 2 ? 64 : 32;
}

std::string hardwareKeyOf(const platform::HidDevice& device) {
    char key[32];
    std::snprintf(key, sizeof key, "%04X:%04X",
                  static_cast<unsigned>(device.integerProperty("VendorID").value_or(0)),
                  static_cast<unsigned>(device.integerProperty("ProductID").value_or(0)));
    return key;
}

// A mouse whose catalog lists its DPI values without a step is coded by list position.
std::optional<std::int64_t> dpiStepOf(const MouseDriverConfiguration& configuration) {
    if (configuration.dpiStep) return configuration.dpiStep;
    if (configuration.dpiOptions) return std::nullopt;
    return SteelSeriesMouseDriver::kDefaultDPIStep;
}

}  // namespace

std::shared_ptr<SteelSeriesMouseDriver> SteelSeriesMouseDriver::make(
    const platform::HidDeviceRef& device, const MouseDriverConfiguration& configuration,
    const MouseDriverEnvironment& environment) {
    return make(device, configuration, environment, SteelSeriesVersionCache::shared());
}

std::shared_ptr<SteelSeriesMouseDriver> SteelSeriesMouseDriver::make(
    const platform::HidDeviceRef& device, const MouseDriverConfiguration& configuration,
    const MouseDriverEnvironment& environment, SteelSeriesVersionCache& versionCache) {
    if (!device) return nullptr;
    const auto location = device->integerProperty("LocationID");
    if (!location) return nullptr;
    const auto& version = configuration.protocolVersion;
    if (version && (*version < 1 || *version > 4)) return nullptr;
    const auto outputSize = device->integerProperty("MaxOutputReportSize").value_or(0);
    if (outputSize < requiredOutputSize(version) - 1) return nullptr;
    const auto inputSize = device->integerProperty("MaxInputReportSize").value_or(0);
    Made made{device, *location, configuration, outputSize,
              std::max(kLeastInputBuffer,
                       static_cast<std::size_t>(std::clamp<std::int64_t>(inputSize, 0, 65536)))};
    auto driver =
        std::make_shared<SteelSeriesMouseDriver>(std::move(made), environment.clock, versionCache);
    std::weak_ptr<SteelSeriesMouseDriver> weak = driver;
    driver->opened_ = OpenedHidDevice::open(
        device, [weak](platform::HidStatus, std::uint32_t reportID, const platform::Bytes& bytes) {
            if (auto self = weak.lock()) self->inputReport(reportID, bytes);
        });
    if (!driver->opened_) return nullptr;
    return driver;
}

SteelSeriesMouseDriver::SteelSeriesMouseDriver(Made made, platform::Clock& clock,
                                               SteelSeriesVersionCache& versionCache)
    : device_(std::move(made.device)),
      locationID_(made.locationID),
      productID_(device_->integerProperty("ProductID")),
      primaryUsagePage_(device_->integerProperty("PrimaryUsagePage")),
      hardwareKey_(hardwareKeyOf(*device_)),
      configuredProtocolVersion_(made.configuration.protocolVersion),
      maxOutputReportSize_(made.maxOutputReportSize),
      writePolicy_(made.configuration.protocolVersion ? MouseDriverWritePolicy::runtimeCapabilities
                                                      : MouseDriverWritePolicy::verifiedRoundTrip),
      supportedDPIOptions_(made.configuration.dpiOptions.value_or(defaultDPIOptions())),
      supportedPollingRateOptions_(made.configuration.pollingRateOptions.value_or(
          std::vector<std::int64_t>{125, 250, 500, 1000})),
      dpiStep_(dpiStepOf(made.configuration)),
      clock_(clock),
      versionCache_(versionCache),
      log_(std::make_shared<ProbeLog>(clock)),
      transport_(*device_, *log_, clock, made.inputBufferSize) {}

void SteelSeriesMouseDriver::inputReport(std::uint32_t reportID, const platform::Bytes& report) {
    transport_.receive(static_cast<std::uint8_t>(reportID & 0xFF), report);
}

bool SteelSeriesMouseDriver::represents(const platform::HidDevice& device) const {
    return &device == device_.get();
}

std::int64_t SteelSeriesMouseDriver::bindingScore(const MouseDeviceTarget& target) const {
    const bool sameMouse = target.locationID == locationID_ &&
                           target.vendorID == kSteelSeriesVendorID &&
                           target.productID == productID_;
    if (sameMouse && primaryUsagePage_ && *primaryUsagePage_ >= kVendorUsagePage) return 110;
    if (target.device && represents(*target.device)) return 100;
    return sameMouse ? 90 : 0;
}

std::int64_t SteelSeriesMouseDriver::protocolVersion() const {
    std::lock_guard lock(versionLock_);
    return resolvedProtocolVersion_.value_or(0);
}

const SteelSeriesProtocol* SteelSeriesMouseDriver::protocol() const {
    return SteelSeriesProtocol::forVersion(protocolVersion());
}

bool SteelSeriesMouseDriver::canChangeDPI() const {
    const auto version = protocolVersion();
    std::lock_guard lock(metricsLock_);
    return protocolConfirmed_ && version >= 1 && version <= 3 && !supportedDPIOptions_.empty();
}

std::vector<std::int64_t> SteelSeriesMouseDriver::pollingRateOptions() const {
    std::lock_guard lock(metricsLock_);
    return protocolConfirmed_ ? supportedPollingRateOptions_ : std::vector<std::int64_t>{};
}

std::vector<std::int64_t> SteelSeriesMouseDriver::handshakeCandidates() const {
    if (configuredProtocolVersion_) {
        if (*configuredProtocolVersion_ < 4) return {*configuredProtocolVersion_};
        return {};
    }
    if (auto cached = versionCache_.version(hardwareKey_)) return {*cached};
    if (maxOutputReportSize_ < 63) return {1};
    return {2, 3, 1};
}

std::optional<platform::Bytes> SteelSeriesMouseDriver::request(
    std::uint8_t command, std::size_t reportSize, std::size_t minimumResponseSize,
    std::optional<std::size_t> maximumResponseSize) {
    std::lock_guard lock(transactionLock_);
    return transport_.requestUnlocked(command, reportSize, minimumResponseSize,
                                      maximumResponseSize);
}

bool SteelSeriesMouseDriver::confirmProtocol(double now) {
    {
        std::lock_guard lock(metricsLock_);
        if (protocolConfirmed_ ||
            !protocolRetry_.shouldAttempt(lastProtocolAttempt_, kProtocolRetryInterval, now)) {
            return protocolConfirmed_;
        }
        lastProtocolAttempt_ = now;
    }
    std::optional<std::int64_t> confirmed;
    for (const auto version : handshakeCandidates()) {
        const auto* candidate = SteelSeriesProtocol::forVersion(version);
        if (!candidate) continue;
        log_->append(ProbeLog::Direction::note, "handshake protocol " + std::to_string(version));
        if (request(candidate->handshakeCommand(), candidate->frameSize(), kHandshakeReplyMinimum,
                    kHandshakeReplyMaximum)) {
            confirmed = version;
            break;
        }
    }
    if (confirmed) {
        {
            std::lock_guard lock(versionLock_);
            resolvedProtocolVersion_ = confirmed;
        }
        if (!configuredProtocolVersion_) versionCache_.remember(hardwareKey_, *confirmed);
        log_->append(ProbeLog::Direction::note,
                     "protocol " + std::to_string(*confirmed) + " confirmed");
    }
    std::lock_guard lock(metricsLock_);
    if (confirmed) {
        protocolConfirmed_ = true;
        protocolRetry_.recordSuccess();
    } else {
        protocolRetry_.recordFailure(clock_.now());
    }
    return confirmed.has_value();
}

std::optional<SteelSeriesSettings> SteelSeriesMouseDriver::requestSettings() {
    const auto* current = protocol();
    if (!current || !current->settingsCommand()) return std::nullopt;
    const auto reply = transport_.requestUnlocked(*current->settingsCommand(), kSettingsFrameSize,
                                                  kSettingsReplyMinimum, std::nullopt);
    if (!reply) return std::nullopt;
    return current->decodeSettings(*reply);
}

std::optional<SteelSeriesSettings> SteelSeriesMouseDriver::readSettings() {
    const auto* current = protocol();
    if (!current || !current->settingsCommand()) return std::nullopt;
    std::lock_guard lock(transactionLock_);
    return requestSettings();
}

MouseDriverMetrics SteelSeriesMouseDriver::readMetrics(MouseDriverMetricFields fields) {
    using F = MouseDriverMetricFields;
    if (fields.isDisjoint(F{F::connection, F::dpi, F::pollingRate, F::capabilities})) return {};
    const double now = clock_.now();
    if (!confirmProtocol(now)) return {};

    const auto version = protocolVersion();
    std::optional<double> interval;
    if (version == 2 && fields.contains(F::dpi)) {
        interval = kDpiSettingsInterval;
    } else if ((version == 2 || version == 3) && fields.contains(F::connection)) {
        interval = kConnectionSettingsInterval;
    }
    bool due = false;
    if (interval) {
        std::lock_guard lock(metricsLock_);
        due = settingsRetry_.shouldAttempt(lastSettingsAttempt_, *interval, now);
        if (due) lastSettingsAttempt_ = now;
    }
    const auto settings = due ? readSettings() : std::nullopt;

    std::optional<std::int64_t> dpi;
    std::optional<std::int64_t> pollingRate;
    {
        std::lock_guard lock(metricsLock_);
        if (due) {
            if (settings) {
                settingsRetry_.recordSuccess();
            } else {
                settingsRetry_.recordFailure(clock_.now());
            }
        }
        if (settings) {
            activeDPIStage_ = settings->stageIndex;
            if (settings->dpi) cachedDPI_ = settings->dpi;
        }
        dpi = cachedDPI_;
        pollingRate = cachedPollingRate_;
    }

    MouseDriverMetrics metrics;
    if (fields.contains(F::connection)) {
        // A failed read says nothing about the connection; only version 1 cannot be asked.
        if (version != 2 && version != 3) {
            metrics.isConnected = true;
        } else if (due && settings) {
            metrics.isConnected = true;
        }
    }
    if (fields.contains(F::dpi)) metrics.dpi = dpi;
    if (fields.contains(F::pollingRate)) metrics.pollingRateHz = pollingRate;
    if (fields.contains(F::capabilities)) metrics.dpiOptions = supportedDPIOptions_;
    return metrics;
}

std::optional<platform::Bytes> SteelSeriesMouseDriver::dpiFrame(std::int64_t dpi) {
    std::int64_t stage;
    {
        std::lock_guard lock(metricsLock_);
        stage = activeDPIStage_;
    }
    const auto* current = protocol();
    if (!current) return std::nullopt;
    return current->dpiFrame(stage, dpi, dpiStep_, supportedDPIOptions_);
}

bool SteelSeriesMouseDriver::setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) {
    if (!canChangeDPI()) return false;
    if (!contains(options, dpi) || !contains(supportedDPIOptions_, dpi)) return false;
    const auto frame = dpiFrame(dpi);
    if (!frame) return false;
    const auto* current = protocol();
    std::lock_guard lock(transactionLock_);
    if (!transport_.send(*frame)) return false;
    if (!transport_.send(current->saveFrame())) return false;
    if (current->version() == 2) {
        const auto readBack = requestSettings();
        if (!readBack || readBack->dpi != dpi) return false;
    }
    std::lock_guard metrics(metricsLock_);
    cachedDPI_ = dpi;
    lastSettingsAttempt_ = clock_.now();
    settingsRetry_.recordSuccess();
    return true;
}

bool SteelSeriesMouseDriver::setPollingRate(std::int64_t hz) {
    if (!canChangePollingRate()) return false;
    if (!contains(supportedPollingRateOptions_, hz)) return false;
    const auto* current = protocol();
    if (!current) return false;
    const auto frame = current->pollingRateFrame(hz);
    if (!frame) return false;
    std::lock_guard lock(transactionLock_);
    if (!transport_.send(*frame) || !transport_.send(current->saveFrame())) return false;
    std::lock_guard metrics(metricsLock_);
    cachedPollingRate_ = hz;
    return true;
}

MouseDriverVerificationResult SteelSeriesMouseDriver::verifyRoundTrip(MouseDriverSetting setting) {
    using Result = MouseDriverVerificationResult;
    if (setting != MouseDriverSetting::dpi || protocolVersion() != 2 || !canChangeDPI()) {
        return Result::unavailable;
    }
    log_->append(ProbeLog::Direction::note, "verify dpi round trip");
    std::lock_guard lock(transactionLock_);
    const auto first = requestSettings();
    if (!first || !first->dpi) return Result::unavailable;
    {
        std::lock_guard metrics(metricsLock_);
        activeDPIStage_ = first->stageIndex;
    }
    // The current value goes back to the current stage: nothing changes if the write works.
    const auto frame = dpiFrame(*first->dpi);
    if (!frame || !transport_.send(*frame)) return Result::rejected;
    const auto second = requestSettings();
    if (!second) return Result::rejected;
    return second->dpi == first->dpi ? Result::confirmed : Result::rejected;
}

}  // namespace clikora
