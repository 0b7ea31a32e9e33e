#include "drivers/logitech/LogitechHIDPPInterface.h"

#include <algorithm>
#include <cstdio>

namespace clikora {

namespace {

constexpr std::int64_t kLogitechVendorID = 0x046D;
// A HID++ long report: the report id and 19 bytes.
constexpr std::int64_t kLongReportSize = 20;
// What the platform's input buffer holds of one report.
constexpr std::size_t kInputBufferSize = 64;

constexpr std::uint16_t kDeviceInformation = 0x0003;
constexpr std::uint16_t kDeviceName = 0x0005;
constexpr std::uint16_t kBatteryStatus = 0x1000;
constexpr std::uint16_t kBatteryVoltage = 0x1001;
constexpr std::uint16_t kUnifiedBattery = 0x1004;
constexpr std::uint16_t kADCMeasurement = 0x1F20;
constexpr std::uint16_t kAdjustableDPI = 0x2201;
constexpr std::uint16_t kExtendedAdjustableDPI = 0x2202;
constexpr std::uint16_t kReportRate = 0x8060;
constexpr std::uint16_t kExtendedReportRate = 0x8061;

constexpr std::size_t kMaxNameLength = 128;
constexpr std::uint8_t kMaxDPIPages = 32;
constexpr std::size_t kMinNameMatchLength = 5;

// Candidate device indexes, a directly attached device first, then the receiver's slots.
constexpr std::uint8_t kScanOrder[] = {0xFF, 0x00, 1, 2, 3, 4, 5, 6};

bool isPairedSlot(std::uint8_t index) {
    return index >= 1 && index <= 6;
}

std::string label(std::uint8_t deviceIndex, std::uint8_t featureIndex, std::uint8_t function) {
    char text[64];
    std::snprintf(text, sizeof text, "device 0x%02X feature 0x%02X function %d", deviceIndex,
                  featureIndex, function);
    return text;
}

std::size_t characterCount(const std::string& text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::uint8_t high(std::int64_t value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
std::uint8_t low(std::int64_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

std::shared_ptr<LogitechHIDPPInterface> LogitechHIDPPInterface::make(
    const platform::HidDeviceRef& device, std::set<std::uint16_t> featureBlacklist,
    const MouseDriverEnvironment& environment) {
    if (!device) return nullptr;
    const auto location = device->integerProperty("LocationID");
    const auto outputSize = device->integerProperty("MaxOutputReportSize");
    if (!location || !outputSize || *outputSize < kLongReportSize) return nullptr;
    auto driver = std::make_shared<LogitechHIDPPInterface>(
        Token{}, device, *location, std::move(featureBlacklist), environment.clock);
    std::weak_ptr<LogitechHIDPPInterface> weak = driver;
    driver->opened_ = OpenedHidDevice::open(
        device, [weak](platform::HidStatus, std::uint32_t id, const platform::Bytes& bytes) {
            if (auto self = weak.lock()) self->receive(static_cast<std::uint8_t>(id), bytes);
        });
    if (!driver->opened_) return nullptr;
    return driver;
}

LogitechHIDPPInterface::LogitechHIDPPInterface(Token, platform::HidDeviceRef device,
                                               std::int64_t locationID,
                                               std::set<std::uint16_t> featureBlacklist,
                                               platform::Clock& clock)
    : device_(std::move(device)),
      locationID_(locationID),
      featureBlacklist_(std::move(featureBlacklist)),
      clock_(clock),
      log_(std::make_shared<ProbeLog>(clock)) {}

LogitechHIDPPInterface::~LogitechHIDPPInterface() = default;

// ---- Transport ----

void LogitechHIDPPInterface::receive(std::uint8_t reportID, const platform::Bytes& report) {
    const std::size_t kept = std::min(report.size(), kInputBufferSize);
    auto normalized = hidpp::normalizedInputReport(
        reportID, platform::Bytes(report.begin(), report.begin() + kept));
    {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(std::move(normalized));
        while (pending_.size() > kMaxPendingReports) pending_.pop_front();
        pendingCondition_.notify_all();
    }
}

std::optional<platform::Bytes> LogitechHIDPPInterface::awaitResponse(
    double timeout, const std::function<bool(const platform::Bytes&)>& matching) {
    std::unique_lock lock(pendingMutex_);
    const auto find = [&] { return std::find_if(pending_.begin(), pending_.end(), matching); };
    // The predicate only looks: the clock may evaluate it from another thread.
    if (!clock_.waitFor(lock, pendingCondition_, timeout,
                        [&] { return find() != pending_.end(); })) {
        return std::nullopt;
    }
    auto it = find();
    platform::Bytes report = std::move(*it);
    pending_.erase(it);
    return report;
}

std::optional<platform::Bytes> LogitechHIDPPInterface::call(std::uint8_t deviceIndex,
                                                            std::uint8_t featureIndex,
                                                            std::uint8_t function,
                                                            const platform::Bytes& parameters) {
    std::lock_guard transaction(transactionLock_);
    const auto request = hidpp::request(deviceIndex, featureIndex, function, parameters);
    {
        std::lock_guard lock(pendingMutex_);
        pending_.clear();
    }
    const std::string name = label(deviceIndex, featureIndex, function);
    log_->append(ProbeLog::Direction::sent, name, request);
    const auto status =
        device_->setReport(platform::HidReportType::output, hidpp::kLongReportID, request);
    if (status != platform::HidStatus::success) {
        char note[128];
        std::snprintf(note, sizeof note, "%s send failed 0x%08X", name.c_str(),
                      platform::returnCode(status));
        log_->append(ProbeLog::Direction::note, note);
    } else {
        const std::uint8_t functionByte = request[3];
        auto reply = awaitResponse(kReplyTimeout, [&](const platform::Bytes& report) {
            return hidpp::classifyReply(report, deviceIndex, featureIndex, functionByte) !=
                   hidpp::ReplyKind::unrelated;
        });
        if (reply && hidpp::classifyReply(*reply, deviceIndex, featureIndex, functionByte) ==
                         hidpp::ReplyKind::success) {
            log_->append(ProbeLog::Direction::received, name, *reply);
            answered_[deviceIndex].fetch_add(1);
            return hidpp::replyResult(*reply);
        }
    }
    log_->append(ProbeLog::Direction::note, name + " no valid response");
    return std::nullopt;
}

LogitechHIDPPInterface::AnsweredCounts LogitechHIDPPInterface::answeredCounts() const {
    AnsweredCounts counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = answered_[i].load();
    return counts;
}

// ---- Features and device information ----

std::optional<std::uint8_t> LogitechHIDPPInterface::featureIndex(std::uint16_t feature,
                                                                 std::uint8_t deviceIndex) {
    if (featureBlacklist_.count(feature) != 0) return std::nullopt;
    if (auto device = featureIndexes_.find(deviceIndex); device != featureIndexes_.end()) {
        if (auto cached = device->second.find(feature); cached != device->second.end()) {
            if (cached->second == 0) return std::nullopt;
            return cached->second;
        }
    }
    const auto result = call(deviceIndex, 0, 0, {high(feature), low(feature)});
    if (!result) return std::nullopt;
    const std::uint8_t index = (*result)[0];
    featureIndexes_[deviceIndex][feature] = index;
    if (index == 0) return std::nullopt;
    return index;
}

std::optional<platform::Bytes> LogitechHIDPPInterface::callFeature(
    std::uint16_t feature, std::uint8_t deviceIndex, std::uint8_t function,
    const platform::Bytes& parameters) {
    const auto index = featureIndex(feature, deviceIndex);
    if (!index) return std::nullopt;
    return call(deviceIndex, *index, function, parameters);
}

std::optional<std::string> LogitechHIDPPInterface::deviceName(std::uint8_t deviceIndex) {
    if (auto cached = deviceNames_.find(deviceIndex); cached != deviceNames_.end()) {
        return cached->second;
    }
    const auto index = featureIndex(kDeviceName, deviceIndex);
    if (!index) return std::nullopt;
    const auto count = call(deviceIndex, *index, 0, {});
    if (!count) return std::nullopt;
    const std::size_t length = std::min<std::size_t>(kMaxNameLength, (*count)[0]);
    if (length == 0) return std::nullopt;
    platform::Bytes collected;
    while (collected.size() < length) {
        const auto chunk =
            call(deviceIndex, *index, 1, {static_cast<std::uint8_t>(collected.size())});
        if (!chunk) break;
        const std::size_t take =
            std::min({hidpp::kParameterSize, length - collected.size(), chunk->size()});
        collected.insert(collected.end(), chunk->begin(), chunk->begin() + take);
    }
    auto name = hidpp::decodeName(collected);
    if (!name) return std::nullopt;
    deviceNames_[deviceIndex] = *name;
    return name;
}

std::set<std::int64_t> LogitechHIDPPInterface::deviceProductIDs(std::uint8_t deviceIndex) {
    const auto result = callFeature(kDeviceInformation, deviceIndex, 0);
    if (!result) return {};
    return hidpp::modelIDs(*result);
}

std::optional<std::int64_t> LogitechHIDPPInterface::batteryPercent(std::uint8_t deviceIndex) {
    if (auto r = callFeature(kUnifiedBattery, deviceIndex, 1); r && (*r)[0] <= 100) {
        return (*r)[0];
    }
    if (auto r = callFeature(kBatteryStatus, deviceIndex, 0); r && (*r)[0] <= 100) {
        return (*r)[0];
    }
    if (auto r = callFeature(kBatteryVoltage, deviceIndex, 0)) {
        return hidpp::batteryPercent(hidpp::word(*r, 0));
    }
    if (auto r = callFeature(kADCMeasurement, deviceIndex, 0)) {
        const auto voltage = hidpp::word(*r, 0);
        if (voltage == 0) return std::nullopt;
        return hidpp::batteryPercent(voltage);
    }
    return std::nullopt;
}

// ---- DPI and report rate ----

std::optional<std::int64_t> LogitechHIDPPInterface::currentDPI(std::uint8_t deviceIndex) {
    if (auto index = featureIndex(kExtendedAdjustableDPI, deviceIndex)) {
        if (auto r = call(deviceIndex, *index, 5, {0})) {
            const auto x = hidpp::word(*r, 1) != 0 ? hidpp::word(*r, 1) : hidpp::word(*r, 3);
            if (x > 0) return x;
            return std::nullopt;
        }
    }
    if (auto index = featureIndex(kAdjustableDPI, deviceIndex)) {
        if (auto r = call(deviceIndex, *index, 2, {0})) {
            if (hidpp::word(*r, 1) > 0) return hidpp::word(*r, 1);
            if (hidpp::word(*r, 3) > 0) return hidpp::word(*r, 3);
        }
    }
    return std::nullopt;
}

std::vector<std::int64_t> LogitechHIDPPInterface::availableDPIOptions(std::uint8_t deviceIndex) {
    if (auto index = featureIndex(kExtendedAdjustableDPI, deviceIndex)) {
        auto options = dpiOptions(deviceIndex, *index, 2, 3);
        if (!options.empty()) return options;
    }
    if (auto index = featureIndex(kAdjustableDPI, deviceIndex)) {
        return dpiOptions(deviceIndex, *index, 1, 1);
    }
    return {};
}

std::vector<std::int64_t> LogitechHIDPPInterface::dpiOptions(std::uint8_t deviceIndex,
                                                             std::uint8_t featureIndex,
                                                             std::uint8_t function,
                                                             std::size_t prefixLength) {
    platform::Bytes collected;
    for (std::uint8_t page = 0; page < kMaxDPIPages; ++page) {
        const auto r = call(deviceIndex, featureIndex, function, {0, 0, page});
        if (!r || r->size() <= prefixLength) return {};
        collected.insert(collected.end(), r->begin() + std::ptrdiff_t(prefixLength), r->end());
        if (hidpp::holdsListEnd(collected)) break;
    }
    return hidpp::decodeDPIList(collected);
}

std::optional<LogitechHIDPPInterface::ExtendedDPIState> LogitechHIDPPInterface::extendedDPIState(
    std::uint8_t deviceIndex, std::uint8_t featureIndex) {
    const auto capabilities = call(deviceIndex, featureIndex, 1, {0});
    if (!capabilities) return std::nullopt;
    const auto state = call(deviceIndex, featureIndex, 5, {0});
    if (!state) return std::nullopt;
    ExtendedDPIState result;
    const auto& r = *state;
    result.x = hidpp::word(r, 1) != 0 ? hidpp::word(r, 1) : hidpp::word(r, 3);
    result.y = hidpp::word(r, 5) != 0 ? hidpp::word(r, 5) : hidpp::word(r, 7);
    result.liftOffDistance = r[9];
    result.hasY = ((*capabilities)[2] & 0x01) != 0;
    result.hasLiftOffDistance = ((*capabilities)[2] & 0x02) != 0;
    return result;
}

std::vector<hidpp::ReportRateOption> LogitechHIDPPInterface::extendedPollingRateOptions(
    std::uint8_t deviceIndex, std::uint8_t featureIndex) {
    const auto r = call(deviceIndex, featureIndex, 1, {});
    if (!r) return {};
    return hidpp::extendedReportRateOptions(static_cast<std::uint16_t>(hidpp::word(*r, 0)));
}

std::vector<hidpp::ReportRateOption> LogitechHIDPPInterface::adjustablePollingRateOptions(
    std::uint8_t deviceIndex, std::uint8_t featureIndex) {
    const auto r = call(deviceIndex, featureIndex, 0, {});
    if (!r) return {};
    return hidpp::reportRateOptions((*r)[0]);
}

std::pair<std::optional<std::int64_t>, std::vector<std::int64_t>>
LogitechHIDPPInterface::pollingMetrics(std::uint8_t deviceIndex, bool readsValue) {
    std::vector<hidpp::ReportRateOption> options;
    std::optional<std::uint8_t> index;
    std::uint8_t currentFunction = 0;
    if ((index = featureIndex(kExtendedReportRate, deviceIndex))) {
        options = extendedPollingRateOptions(deviceIndex, *index);
        currentFunction = 2;
    }
    if (options.empty() && (index = featureIndex(kReportRate, deviceIndex))) {
        options = adjustablePollingRateOptions(deviceIndex, *index);
        currentFunction = 1;
    }
    if (options.empty()) return {std::nullopt, {}};
    std::optional<std::int64_t> current;
    if (readsValue) {
        if (auto r = call(deviceIndex, *index, currentFunction, {})) {
            for (const auto& option : options) {
                if (option.value == (*r)[0]) {
                    current = option.hz;
                    break;
                }
            }
        }
    }
    std::vector<std::int64_t> rates;
    for (const auto& option : options) rates.push_back(option.hz);
    return {current, rates};
}

bool LogitechHIDPPInterface::setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) {
    if (std::find(options.begin(), options.end(), dpi) == options.end()) return false;
    const auto deviceIndex = resolvedDeviceIndex();
    if (!deviceIndex) return false;
    if (auto index = featureIndex(kExtendedAdjustableDPI, *deviceIndex)) {
        if (auto state = extendedDPIState(*deviceIndex, *index)) {
            const std::int64_t y = state->hasY ? state->y : 0;
            const std::uint8_t lod = state->hasLiftOffDistance ? state->liftOffDistance : 0;
            if (call(*deviceIndex, *index, 6, {0, high(dpi), low(dpi), high(y), low(y), lod})) {
                return true;
            }
        }
    }
    if (auto index = featureIndex(kAdjustableDPI, *deviceIndex)) {
        return call(*deviceIndex, *index, 3, {0, high(dpi), low(dpi)}).has_value();
    }
    return false;
}

bool LogitechHIDPPInterface::setPollingRate(std::int64_t hz) {
    const auto deviceIndex = resolvedDeviceIndex();
    if (!deviceIndex) return false;
    const auto offered =
        [hz](const std::vector<hidpp::ReportRateOption>& options) -> std::optional<std::uint8_t> {
        for (const auto& option : options) {
            if (option.hz == hz) return option.value;
        }
        return std::nullopt;
    };
    if (auto index = featureIndex(kExtendedReportRate, *deviceIndex)) {
        if (auto value = offered(extendedPollingRateOptions(*deviceIndex, *index))) {
            return call(*deviceIndex, *index, 3, {*value}).has_value();
        }
    }
    if (auto index = featureIndex(kReportRate, *deviceIndex)) {
        if (auto value = offered(adjustablePollingRateOptions(*deviceIndex, *index))) {
            return call(*deviceIndex, *index, 2, {*value}).has_value();
        }
    }
    return false;
}

MouseDriverVerificationResult LogitechHIDPPInterface::verifyRoundTrip(MouseDriverSetting setting) {
    const auto deviceIndex = resolvedDeviceIndex();
    if (!deviceIndex) return MouseDriverVerificationResult::unavailable;
    log_->append(ProbeLog::Direction::note, "verify " + std::string(rawValue(setting)) +
                                                " round trip on device " +
                                                std::to_string(*deviceIndex));
    if (setting == MouseDriverSetting::dpi) {
        const auto dpi = currentDPI(*deviceIndex);
        if (!dpi) return MouseDriverVerificationResult::unavailable;
        if (!setDPI(*dpi, {*dpi})) return MouseDriverVerificationResult::rejected;
        return currentDPI(*deviceIndex) == dpi ? MouseDriverVerificationResult::confirmed
                                               : MouseDriverVerificationResult::rejected;
    }
    const auto rate = pollingMetrics(*deviceIndex, true).first;
    if (!rate) return MouseDriverVerificationResult::unavailable;
    if (!setPollingRate(*rate)) return MouseDriverVerificationResult::rejected;
    return pollingMetrics(*deviceIndex, true).first == rate
               ? MouseDriverVerificationResult::confirmed
               : MouseDriverVerificationResult::rejected;
}

// ---- Metrics ----

std::vector<std::int64_t> LogitechHIDPPInterface::pollingRateOptions() const {
    std::lock_guard lock(metricsLock_);
    return cachedPollingRateOptions_;
}

std::optional<std::uint8_t> LogitechHIDPPInterface::currentDeviceIndex() const {
    std::lock_guard lock(metricsLock_);
    return deviceIndex_;
}

MouseDriverMetrics LogitechHIDPPInterface::readMetrics(MouseDriverMetricFields fields) {
    const auto deviceIndex = resolvedDeviceIndex();
    if (!deviceIndex) return {};
    MouseDriverMetrics metrics;
    if (fields.contains(MouseDriverMetricFields::dpi)) metrics.dpi = currentDPI(*deviceIndex);
    if (fields.contains(MouseDriverMetricFields::capabilities)) {
        auto options = availableDPIOptions(*deviceIndex);
        if (!options.empty()) metrics.dpiOptions = std::move(options);
    }
    const bool readsRate = fields.contains(MouseDriverMetricFields::pollingRate);
    if (readsRate || fields.contains(MouseDriverMetricFields::capabilities)) {
        auto [current, options] = pollingMetrics(*deviceIndex, readsRate);
        if (!options.empty()) {
            std::lock_guard lock(metricsLock_);
            cachedPollingRateOptions_ = std::move(options);
        }
        metrics.pollingRateHz = current;
    }
    if (fields.contains(MouseDriverMetricFields::battery)) {
        metrics.batteryPercent = batteryPercent(*deviceIndex);
    }
    if (fields.contains(MouseDriverMetricFields::name))
        metrics.deviceName = deviceName(*deviceIndex);
    if (fields.contains(MouseDriverMetricFields::lighting))
        metrics.lightingZones = lightingZones(*deviceIndex);
    metrics.isConnected = true;
    return metrics;
}

// ---- Targets ----

bool LogitechHIDPPInterface::represents(const platform::HidDevice& device) const {
    return &device == device_.get();
}

std::int64_t LogitechHIDPPInterface::bindingScore(const MouseDeviceTarget& target) const {
    if (target.locationID != locationID_ || target.vendorID != kLogitechVendorID) return 0;
    return target.device && represents(*target.device) ? 100 : 80;
}

std::shared_ptr<MouseDeviceDriver> LogitechHIDPPInterface::makeSession(
    const MouseDeviceTarget& target) {
    if (bindingScore(target) < 1) return nullptr;
    std::lock_guard lock(sessionsLock_);
    auto& session = sessions_[target.identifier];
    if (!session) {
        session = std::make_shared<LogitechHIDPPSession>(
            std::static_pointer_cast<LogitechHIDPPInterface>(shared_from_this()), target, clock_);
    }
    return session;
}

void LogitechHIDPPInterface::configureTarget(const std::string& identifier,
                                             std::optional<std::int64_t> productID,
                                             const std::string& productName) {
    const std::string normalized = hidpp::normalizedProductName(productName);
    std::lock_guard lock(metricsLock_);
    if (targetIdentifier_ == identifier && targetProductID_ == productID &&
        targetProductName_ == normalized) {
        return;
    }
    if (targetIdentifier_ == identifier) targetResolutions_.erase(identifier);
    targetIdentifier_ = identifier;
    targetProductID_ = productID;
    targetProductName_ = normalized;
    if (auto stored = targetResolutions_.find(identifier); stored != targetResolutions_.end()) {
        deviceIndex_ = stored->second.deviceIndex;
    } else {
        deviceIndex_.reset();
    }
    cachedPollingRateOptions_.clear();
}

bool LogitechHIDPPInterface::ping(std::uint8_t deviceIndex) {
    const auto r = call(deviceIndex, 0, 1, {0x00, 0x00, hidpp::kPingData});
    return r && (*r)[0] >= 2 && (*r)[2] == hidpp::kPingData;
}

int LogitechHIDPPInterface::targetMatchScore(std::uint8_t deviceIndex,
                                             std::optional<std::int64_t> productID,
                                             const std::string& normalizedName) {
    if (productID && deviceProductIDs(deviceIndex).count(*productID) != 0) return 2;
    if (normalizedName.empty()) return 0;
    const auto name = deviceName(deviceIndex);
    if (!name) return 0;
    const std::string device = hidpp::normalizedProductName(*name);
    if (characterCount(normalizedName) < kMinNameMatchLength ||
        characterCount(device) < kMinNameMatchLength) {
        return 0;
    }
    if (normalizedName.find(device) != std::string::npos ||
        device.find(normalizedName) != std::string::npos) {
        return 1;
    }
    return 0;
}

bool LogitechHIDPPInterface::supportsMouseSettings(std::uint8_t deviceIndex) {
    for (std::uint16_t feature :
         {kExtendedAdjustableDPI, kAdjustableDPI, kExtendedReportRate, kReportRate}) {
        if (featureIndex(feature, deviceIndex)) return true;
    }
    return false;
}

bool LogitechHIDPPInterface::storeResolvedDeviceIndex(std::uint8_t deviceIndex,
                                                      const std::string& identifier,
                                                      std::optional<std::int64_t> productID,
                                                      const std::string& normalizedName) {
    std::lock_guard lock(metricsLock_);
    if (targetIdentifier_ != identifier || targetProductID_ != productID ||
        targetProductName_ != normalizedName) {
        return false;
    }
    deviceIndex_ = deviceIndex;
    targetResolutions_[identifier] = TargetResolution{deviceIndex, clock_.now()};
    return true;
}

std::optional<std::uint8_t> LogitechHIDPPInterface::resolvedDeviceIndex() {
    const double now = clock_.now();
    std::string identifier;
    std::optional<std::int64_t> productID;
    std::string name;
    std::optional<std::uint8_t> cached;
    std::optional<double> validatedAt;
    {
        std::lock_guard lock(metricsLock_);
        identifier = targetIdentifier_;
        productID = targetProductID_;
        name = targetProductName_;
        cached = deviceIndex_;
        if (auto stored = targetResolutions_.find(identifier); stored != targetResolutions_.end()) {
            validatedAt = stored->second.validatedAt;
        }
    }
    if (identifier.empty()) return std::nullopt;
    if (!productID && name.empty()) return std::nullopt;
    const auto store = [&](std::uint8_t index) -> std::optional<std::uint8_t> {
        if (storeResolvedDeviceIndex(index, identifier, productID, name)) return index;
        return std::nullopt;
    };

    if (cached) {
        if (validatedAt && now - *validatedAt < kResolutionTrustWindow) return cached;
        const int score = ping(*cached) ? targetMatchScore(*cached, productID, name) : 0;
        if (score == 2 || (score == 1 && supportsMouseSettings(*cached))) return store(*cached);
        std::lock_guard lock(metricsLock_);
        if (targetIdentifier_ == identifier && deviceIndex_ == cached) {
            if (auto stored = targetResolutions_.find(identifier);
                stored != targetResolutions_.end() && stored->second.deviceIndex == *cached) {
                deviceIndex_.reset();
                targetResolutions_.erase(stored);
            }
        }
    }

    const bool receiver = hidpp::isReceiverProductName(name);
    std::optional<std::uint8_t> nameMatch;
    std::vector<std::uint8_t> receiverCandidates;
    for (std::uint8_t index : kScanOrder) {
        if (!ping(index)) continue;
        const int score = targetMatchScore(index, productID, name);
        if (score == 2) return store(index);
        if (score == 1 && !nameMatch && supportsMouseSettings(index)) nameMatch = index;
        if (receiver && isPairedSlot(index) && supportsMouseSettings(index)) {
            receiverCandidates.push_back(index);
        }
    }
    if (nameMatch) return store(*nameMatch);
    if (receiverCandidates.size() == 1) return store(receiverCandidates.front());
    return std::nullopt;
}

}  // namespace clikora
