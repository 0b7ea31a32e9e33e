// The vendor half of a Bluetooth transport operation and the GATT value, notification-state
// and write events that drive it.
#include <algorithm>

#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "platform/SerialQueue.h"

namespace clikora {

namespace {

namespace Protocol = RazerBluetoothProtocol;

// A reply needs a header and at most 255 payload bytes; a mouse that keeps notifying past this
// during one exchange is not answering, and what it sends is dropped.
constexpr std::size_t kMaxNotificationFrames = 64;

}  // namespace

void BluetoothBatteryTransport::beginVendorReads() {
    if (!vendorRequested_ || !peripheral_ || !vendorWriteCharacteristic_ ||
        !vendorNotifyCharacteristic_) {
        finish();
        return;
    }
    phase_ = Phase::enablingVendorNotifications;
    if (vendorNotifyCharacteristic_->isNotifying()) {
        beginVendorOperation();
    } else {
        peripheral_->setNotifyValue(true, vendorNotifyCharacteristic_);
    }
}

void BluetoothBatteryTransport::beginVendorOperation() {
    if (dpiWriteCompletion_) {
        writeDPI();
    } else if (readBatteryRequested_ && !batteryPercent_) {
        readVendorBattery();
    } else if (readDPIRequested_) {
        readDPI();
    } else {
        finish();
    }
}

void BluetoothBatteryTransport::readVendorBattery() {
    phase_ = Phase::readingVendorBattery;
    sendVendorRead(Protocol::batteryCommand);
}

void BluetoothBatteryTransport::readDPI() {
    phase_ = Phase::readingDPI;
    sendVendorRead(Protocol::stageReadCommand);
}

void BluetoothBatteryTransport::writeDPI() {
    std::optional<platform::Bytes> payload;
    if (requestedDPI_ && writeSnapshot_) {
        payload = Protocol::stageWritePayload(*writeSnapshot_, *requestedDPI_);
    }
    if (!payload) {
        finish();
        return;
    }
    phase_ = Phase::writingDPI;
    sendVendorWrite(Protocol::stageWriteCommand, *payload);
}

void BluetoothBatteryTransport::sendVendorRead(const Protocol::Command& command) {
    issueRequest(command, {});
}

void BluetoothBatteryTransport::sendVendorWrite(const Protocol::Command& command,
                                                const platform::Bytes& payload) {
    issueRequest(command, payload);
}

void BluetoothBatteryTransport::issueRequest(const Protocol::Command& command,
                                             const platform::Bytes& payload) {
    // The length travels in one byte; the only payload sent is the 38-byte stage table.
    const platform::Bytes body(payload.begin(),
                               payload.begin() + long(std::min<std::size_t>(payload.size(), 255)));
    requestID_ = std::uint8_t(requestID_ + 1);
    activeRequestID_ = requestID_;
    notificationFrames_.clear();
    const auto header = Protocol::requestHeader(requestID_, std::uint8_t(body.size()), command);
    pendingVendorWrites_ = {header};
    if (body.empty()) {
        probeLog_->append(ProbeLog::Direction::sent, "vendor read", header);
    } else {
        platform::Bytes whole = header;
        whole.insert(whole.end(), body.begin(), body.end());
        probeLog_->append(ProbeLog::Direction::sent, "vendor write", whole);
        for (auto& chunk : Protocol::payloadChunks(body)) pendingVendorWrites_.push_back(chunk);
    }
    vendorIdleWorkItem_.cancel();
    sendNextVendorWrite();
}

void BluetoothBatteryTransport::sendNextVendorWrite() {
    if (!peripheral_ || !vendorWriteCharacteristic_) {
        finish();
        return;
    }
    if (!pendingVendorWrites_.empty()) {
        const platform::Bytes chunk = pendingVendorWrites_.front();
        pendingVendorWrites_.erase(pendingVendorWrites_.begin());
        peripheral_->writeValue(chunk, vendorWriteCharacteristic_);
        return;
    }
    scheduleVendorCompletion(acknowledgedQuietDelay);
}

void BluetoothBatteryTransport::scheduleVendorCompletion(double delay) {
    if (!operationToken_) return;
    const Uuid token = *operationToken_;
    vendorIdleWorkItem_.cancel();
    vendorIdleWorkItem_ =
        queue_->asyncAfter(delay, [this, token] { completeVendorExchange(token); });
}

std::optional<platform::Bytes> BluetoothBatteryTransport::vendorPayload() const {
    if (!activeRequestID_) return std::nullopt;
    return Protocol::replyPayload(notificationFrames_, *activeRequestID_);
}

void BluetoothBatteryTransport::completeVendorExchange(const Uuid& token) {
    if (operationToken_ != token) return;
    const auto payload = vendorPayload();
    switch (phase_) {
        case Phase::readingVendorBattery:
            if (!batteryPercent_ && payload && !payload->empty()) {
                batteryPercent_ = Protocol::batteryPercent(payload->front());
            }
            if (readDPIRequested_) {
                readDPI();
            } else {
                finish(false, token);
            }
            break;
        case Phase::readingDPI:
            dpiStages_ = payload ? Protocol::parseDPIStages(*payload) : std::nullopt;
            if (!dpiStages_ && !notificationFrames_.empty() && activeCacheKey_) {
                vendorDPIDisabled_.insert(*activeCacheKey_);
                stageCache_.erase(*activeCacheKey_);
                probeLog_->append(ProbeLog::Direction::note,
                                  "vendor dpi response failed validation, disabled for session");
            }
            dpi_.reset();
            if (dpiStages_) dpi_ = dpiStages_->values[std::size_t(dpiStages_->activeIndex)];
            if (activeCacheKey_ && dpiStages_) stageCache_[*activeCacheKey_] = *dpiStages_;
            finish(false, token);
            break;
        case Phase::writingDPI: {
            const bool success = payload.has_value();
            if (success && requestedDPI_ && activeCacheKey_ && writeSnapshot_) {
                const auto& values = writeSnapshot_->values;
                const auto found = std::find(values.begin(), values.end(), *requestedDPI_);
                if (found != values.end()) {
                    RazerBluetoothDPIStages written = *writeSnapshot_;
                    written.activeIndex = found - values.begin();
                    stageCache_[*activeCacheKey_] = written;
                    auto& entry = cache_[*activeCacheKey_];
                    entry.dpi = *requestedDPI_;
                    entry.dpiOptions = values;
                    entry.dpiUpdatedAt = clock_.wallSeconds();
                    entry.dpiRetry.recordSuccess();
                }
            }
            finish(success, token);
            break;
        }
        default:
            break;
    }
}

void BluetoothBatteryTransport::peripheralDidUpdateValue(
    const platform::BluetoothPeripheralRef& peripheral,
    const platform::BluetoothCharacteristicRef& characteristic,
    const std::optional<platform::Bytes>& value,
    const std::optional<platform::BluetoothError>& error) {
    if (!peripheral || !characteristic || !acceptsCallback(*peripheral)) return;
    const auto uuid = characteristic->uuid();
    if (uuid == batteryLevelUUID_ && phase_ == Phase::readingStandardBattery) {
        // A level above 100 is no percentage; the vendor service may still give one.
        if (!error && value && !value->empty() && value->front() <= 100) {
            batteryPercent_ = value->front();
        }
        probeLog_->append(ProbeLog::Direction::received, "battery level",
                          value.value_or(platform::Bytes{}));
        if (vendorRequested_ && (readDPIRequested_ || !batteryPercent_)) {
            beginVendorReads();
        } else {
            finish();
        }
        return;
    }
    if (uuid == vendorNotifyUUID_ && !error && value) {
        probeLog_->append(ProbeLog::Direction::received, "vendor notify", *value);
        if (notificationFrames_.size() < kMaxNotificationFrames) {
            notificationFrames_.push_back(*value);
        }
        if (pendingVendorWrites_.empty()) scheduleVendorCompletion();
    }
}

void BluetoothBatteryTransport::peripheralDidUpdateNotificationState(
    const platform::BluetoothPeripheralRef& peripheral,
    const platform::BluetoothCharacteristicRef& characteristic,
    const std::optional<platform::BluetoothError>& error) {
    if (!peripheral || !acceptsCallback(*peripheral)) return;
    if (phase_ != Phase::enablingVendorNotifications) return;
    if (!error && characteristic && characteristic->isNotifying()) {
        beginVendorOperation();
    } else {
        finish();
    }
}

void BluetoothBatteryTransport::peripheralDidWriteValue(
    const platform::BluetoothPeripheralRef& peripheral, const platform::BluetoothCharacteristicRef&,
    const std::optional<platform::BluetoothError>& error) {
    if (!peripheral || !acceptsCallback(*peripheral)) return;
    if (error) {
        finish();
        return;
    }
    sendNextVendorWrite();
}

}  // namespace clikora
