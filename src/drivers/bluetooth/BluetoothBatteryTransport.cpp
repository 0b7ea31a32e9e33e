#include "drivers/bluetooth/BluetoothBatteryTransport.h"

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <mutex>

#include "platform/SerialQueue.h"

namespace clikora {

namespace {

// What a caller and the work it queued share: the answer and whether it came. Both hold it, so
// an answer after the caller gave up lands here harmlessly.
template <class T>
struct CallerSlot {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    T value{};

    void signal(T answer) {
        {
            std::lock_guard guard(mutex);
            if (signalled) return;
            value = std::move(answer);
            signalled = true;
        }
        changed.notify_all();
    }

    // The answer, or `fallback` when none came within `timeout` seconds of `clock`.
    T wait(platform::Clock& clock, double timeout, T fallback) {
        std::unique_lock lock(mutex);
        if (!clock.waitFor(lock, changed, timeout, [this] { return signalled; })) return fallback;
        return value;
    }
};

// Unicode letter and number tests and lower-casing come from the C library's UTF-8 locale,
// made once and kept.
locale_t utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

// The next code point of UTF-8 text; malformed bytes come out one by one as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return point;
}

void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(char(point));
    } else if (point < 0x800) {
        out.push_back(char(0xC0 | (point >> 6)));
        out.push_back(char(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(char(0xE0 | (point >> 12)));
        out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(char(0x80 | (point & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (point >> 18)));
        out.push_back(char(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(char(0x80 | (point & 0x3F)));
    }
}

}  // namespace

void RazerBluetoothRetryState::recordFailure(double now) {
    failureCount = std::min<std::int64_t>(failureCount + 1, 6);
    retryAfter = now + double(std::min<std::int64_t>(std::int64_t(1) << failureCount, 60));
}

std::optional<RazerBluetoothMetrics> RazerBluetoothMetricCache::metrics() const {
    if (!batteryPercent && !dpi && dpiOptions.empty()) return std::nullopt;
    return RazerBluetoothMetrics{batteryPercent, dpi, dpiOptions};
}

BluetoothBatteryTransport::BluetoothBatteryTransport(platform::Clock& clock,
                                                     platform::BluetoothStack& stack)
    : clock_(clock),
      stack_(stack),
      probeLog_(std::make_shared<ProbeLog>(clock)),
      batteryServiceUUID_(platform::BluetoothUUID::of("180F")),
      batteryLevelUUID_(platform::BluetoothUUID::of("2A19")),
      vendorServiceUUID_(platform::BluetoothUUID::of("52401523-F97C-7F90-0E7F-6C6F4E36DB1C")),
      vendorWriteUUID_(platform::BluetoothUUID::of("52401524-F97C-7F90-0E7F-6C6F4E36DB1C")),
      vendorNotifyUUID_(platform::BluetoothUUID::of("52401525-F97C-7F90-0E7F-6C6F4E36DB1C")),
      queue_(std::make_unique<platform::SerialQueue>(std::string(queueLabel), clock)) {}

BluetoothBatteryTransport::~BluetoothBatteryTransport() {
    uninstall();
    // The central goes on its own queue, after which it reports nothing; work already queued
    // still finds every member.
    queue_->sync([this] {
        timeoutWorkItem_.cancel();
        vendorIdleWorkItem_.cancel();
        central_.reset();
    });
    queue_.reset();
}

std::string BluetoothBatteryTransport::normalized(std::string_view name) {
    const locale_t locale = utf8Locale();
    std::string key;
    std::size_t at = 0;
    while (at < name.size()) {
        const char32_t point = nextCodePoint(name, at);
        const auto wide = static_cast<wint_t>(point);
        if (locale) {
            const auto lower = towlower_l(wide, locale);
            if (iswalnum_l(lower, locale)) appendUtf8(key, char32_t(lower));
        } else if (point < 0x80 && std::isalnum(int(point))) {
            appendUtf8(key, char32_t(std::tolower(int(point))));
        }
    }
    return key;
}

std::string BluetoothBatteryTransport::cacheKey(const std::optional<Uuid>& identifier,
                                                std::string_view name) {
    if (identifier) return identifier->uuidString();
    return normalized(name);
}

std::optional<RazerBluetoothMetrics> BluetoothBatteryTransport::readMetrics(
    const std::optional<Uuid>& identifier, const std::string& name, MouseDriverMetricFields fields,
    bool vendorExtensions) {
    if (queue_->isCurrent()) return std::nullopt;
    auto slot = std::make_shared<CallerSlot<std::optional<RazerBluetoothMetrics>>>();
    queue_->async([this, slot, identifier, name, fields, vendorExtensions] {
        const std::string key = cacheKey(identifier, name);
        const double now = clock_.wallSeconds();
        const auto found = cache_.find(key);
        const RazerBluetoothMetricCache entry =
            found != cache_.end() ? found->second : RazerBluetoothMetricCache{};

        const bool batteryDue =
            fields.contains(MouseDriverMetricFields::battery) &&
            (!entry.batteryUpdatedAt || now - *entry.batteryUpdatedAt >= batteryInterval);
        const bool dpiStale = fields.contains(MouseDriverMetricFields::dpi) &&
                              (!entry.dpiUpdatedAt || now - *entry.dpiUpdatedAt >= dpiInterval);
        const bool stagesWanted =
            fields.contains(MouseDriverMetricFields::capabilities) && entry.dpiOptions.empty();
        const bool readBattery = batteryDue && entry.batteryRetry.allowsAttempt(now);
        const bool vendorDPIAllowed = vendorExtensions && !vendorDPIDisabled_.count(key);
        const bool readDPI =
            vendorDPIAllowed && (dpiStale || stagesWanted) && entry.dpiRetry.allowsAttempt(now);

        if ((!readBattery && !readDPI) || completion_ || dpiWriteCompletion_) {
            slot->signal(entry.metrics());
            return;
        }
        begin(identifier, name, readBattery, readDPI, vendorExtensions,
              [this, key, entry, readBattery, readDPI,
               slot](const std::optional<RazerBluetoothMetrics>& metrics) {
                  const double at = clock_.wallSeconds();
                  const auto existing = cache_.find(key);
                  RazerBluetoothMetricCache updated =
                      existing != cache_.end() ? existing->second : entry;
                  if (readBattery) {
                      if (metrics && metrics->batteryPercent) {
                          updated.batteryPercent = metrics->batteryPercent;
                          updated.batteryUpdatedAt = at;
                          updated.batteryRetry.recordSuccess();
                      } else {
                          updated.batteryRetry.recordFailure(at);
                      }
                  }
                  if (readDPI) {
                      const bool gotDPI = metrics && metrics->dpi;
                      const bool gotStages = metrics && !metrics->dpiOptions.empty();
                      if (gotDPI) {
                          updated.dpi = metrics->dpi;
                          updated.dpiUpdatedAt = at;
                      }
                      if (gotStages) updated.dpiOptions = metrics->dpiOptions;
                      if (gotDPI || gotStages) {
                          updated.dpiRetry.recordSuccess();
                      } else {
                          updated.dpiRetry.recordFailure(at);
                      }
                  }
                  cache_[key] = updated;
                  slot->signal(updated.metrics());
              });
    });
    return slot->wait(clock_, callerTimeout, std::nullopt);
}

std::optional<std::int64_t> BluetoothBatteryTransport::readBattery(
    const std::optional<Uuid>& identifier, const std::string& name) {
    const auto metrics = readMetrics(identifier, name, MouseDriverMetricFields::battery, false);
    if (!metrics) return std::nullopt;
    return metrics->batteryPercent;
}

bool BluetoothBatteryTransport::setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options,
                                       const std::optional<Uuid>& identifier,
                                       const std::string& name) {
    if (queue_->isCurrent()) return false;
    auto slot = std::make_shared<CallerSlot<bool>>();
    queue_->async([this, slot, dpi, options, identifier, name] {
        const std::string key = cacheKey(identifier, name);
        if (completion_ || dpiWriteCompletion_ ||
            std::find(options.begin(), options.end(), dpi) == options.end()) {
            slot->signal(false);
            return;
        }
        const auto table = stageCache_.find(key);
        if (table == stageCache_.end() ||
            std::find(table->second.values.begin(), table->second.values.end(), dpi) ==
                table->second.values.end()) {
            slot->signal(false);
            return;
        }
        beginDPIWrite(dpi, table->second, key, identifier, name,
                      [slot](bool success) { slot->signal(success); });
    });
    return slot->wait(clock_, callerTimeout, false);
}

bool BluetoothBatteryTransport::hasValidatedDPI(const std::optional<Uuid>& identifier,
                                                const std::string& name) {
    if (queue_->isCurrent()) return false;
    bool validated = false;
    queue_->sync([&] {
        const std::string key = cacheKey(identifier, name);
        validated = !vendorDPIDisabled_.count(key) && stageCache_.count(key);
    });
    return validated;
}

void BluetoothBatteryTransport::begin(const std::optional<Uuid>& identifier,
                                      const std::string& name, bool readBattery, bool readDPI,
                                      bool vendorExtensions, ReadCompletion completion) {
    completion_ = std::move(completion);
    dpiWriteCompletion_ = nullptr;
    vendorRequested_ = vendorExtensions;
    readBatteryRequested_ = readBattery;
    readDPIRequested_ = readDPI;
    requestedDPI_.reset();
    writeSnapshot_.reset();
    startOperation(identifier, name, cacheKey(identifier, name));
}

void BluetoothBatteryTransport::startOperation(const std::optional<Uuid>& identifier,
                                               const std::string& name, const std::string& key) {
    operationToken_ = Uuid::random();
    targetIdentifier_ = identifier;
    targetName_ = name;
    batteryPercent_.reset();
    dpi_.reset();
    dpiStages_.reset();
    activeCacheKey_ = key;
    pendingServiceUUIDs_.clear();
    pendingVendorWrites_.clear();
    phase_ = Phase::locating;
    armOperationTimeout();
    startLocating();
}

void BluetoothBatteryTransport::armOperationTimeout() {
    timeoutWorkItem_.cancel();
    vendorIdleWorkItem_.cancel();
    const Uuid token = *operationToken_;
    timeoutWorkItem_ =
        queue_->asyncAfter(operationTimeout, [this, token] { finish(false, token); });
}

void BluetoothBatteryTransport::startLocating() {
    if (central_) {
        locatePeripheral();
        return;
    }
    // Location starts from the central's first report that the radio is on.
    central_ = stack_.makeCentralManager(*this, *queue_);
}

}  // namespace clikora
