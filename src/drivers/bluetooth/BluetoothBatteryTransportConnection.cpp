// Operations of the Bluetooth transport: their start and end, finding and connecting the
// mouse, and discovering the characteristics an operation needs.
#include <algorithm>

#include "drivers/bluetooth/BluetoothBatteryTransport.h"

namespace clikora {

using platform::BluetoothPeripheralState;

void BluetoothBatteryTransport::beginDPIWrite(std::int64_t dpi,
                                              const RazerBluetoothDPIStages& snapshot,
                                              const std::string& cacheKey,
                                              const std::optional<Uuid>& identifier,
                                              const std::string& name, WriteCompletion completion) {
    completion_ = nullptr;
    dpiWriteCompletion_ = std::move(completion);
    vendorRequested_ = true;
    readBatteryRequested_ = false;
    readDPIRequested_ = false;
    requestedDPI_ = dpi;
    writeSnapshot_ = snapshot;
    startOperation(identifier, name, cacheKey);
}

void BluetoothBatteryTransport::finish(bool success, std::optional<Uuid> token) {
    if (token && token != operationToken_) return;
    if (!completion_ && !dpiWriteCompletion_) return;
    auto readCompletion = std::exchange(completion_, nullptr);
    auto writeCompletion = std::exchange(dpiWriteCompletion_, nullptr);
    operationToken_.reset();
    timeoutWorkItem_.cancel();
    vendorIdleWorkItem_.cancel();
    if (central_) central_->stopScan();
    pendingVendorWrites_.clear();
    notificationFrames_.clear();
    activeRequestID_.reset();
    if (readCompletion) {
        RazerBluetoothMetrics metrics{
            batteryPercent_, dpi_, dpiStages_ ? dpiStages_->values : std::vector<std::int64_t>{}};
        if (!metrics.batteryPercent && !metrics.dpi && metrics.dpiOptions.empty()) {
            readCompletion(std::nullopt);
        } else {
            readCompletion(metrics);
        }
    }
    readBatteryRequested_ = false;
    readDPIRequested_ = false;
    if (writeCompletion) writeCompletion(success);
}

void BluetoothBatteryTransport::locatePeripheral() {
    if (!completion_ && !dpiWriteCompletion_) return;
    if (!central_ || central_->state() != platform::BluetoothManagerState::poweredOn) return;

    auto usable = [this](const platform::BluetoothPeripheralRef& candidate) {
        return candidate && candidate->state() == BluetoothPeripheralState::connected &&
               matchesTarget(*candidate);
    };
    if (peripheral_ && peripheralCacheKey_ == activeCacheKey_ && usable(peripheral_)) {
        attach(peripheral_);
        return;
    }
    if (targetIdentifier_) {
        const auto entry = peripheralSessions_.find(*targetIdentifier_);
        if (entry != peripheralSessions_.end() && usable(entry->second.peripheral)) {
            attach(entry->second.peripheral);
            return;
        }
    }
    // Mice with overlapping names all match by containment, so the held peripherals and the
    // system's lists are weighed together: the identifier first, then the exact name, then a
    // name containing the other; among equals the held ones, then the system's order.
    std::vector<platform::BluetoothPeripheralRef> candidates;
    for (const auto& [identifier, session] : peripheralSessions_) {
        if (session.peripheral &&
            session.peripheral->state() == BluetoothPeripheralState::connected) {
            candidates.push_back(session.peripheral);
        }
    }
    if (targetIdentifier_) {
        for (auto& known : central_->retrievePeripherals({*targetIdentifier_})) {
            candidates.push_back(std::move(known));
        }
    }
    for (auto& connected : central_->retrieveConnectedPeripherals(requestedServiceUUIDs())) {
        candidates.push_back(std::move(connected));
    }
    platform::BluetoothPeripheralRef best;
    int bestQuality = 0;
    for (const auto& candidate : candidates) {
        const int quality = candidate ? matchQuality(*candidate) : 0;
        if (quality > bestQuality) {
            best = candidate;
            bestQuality = quality;
        }
    }
    if (best) {
        attach(best);
        return;
    }
    central_->scanForPeripherals(requestedServiceUUIDs());
}

std::vector<platform::BluetoothUUID> BluetoothBatteryTransport::requestedServiceUUIDs() const {
    if (vendorRequested_) return {batteryServiceUUID_, vendorServiceUUID_};
    return {batteryServiceUUID_};
}

bool BluetoothBatteryTransport::matchesTarget(
    const platform::BluetoothPeripheral& peripheral) const {
    return matchQuality(peripheral) > 0;
}

int BluetoothBatteryTransport::matchQuality(const platform::BluetoothPeripheral& peripheral) const {
    if (targetIdentifier_ && *targetIdentifier_ == peripheral.identifier()) return 3;
    const std::string own = normalized(peripheral.name().value_or(""));
    const std::string target = normalized(targetName_);
    if (own.empty()) return 0;
    if (own == target) return 2;
    if (target.empty()) return 0;
    const bool contains =
        own.find(target) != std::string::npos || target.find(own) != std::string::npos;
    return contains ? 1 : 0;
}

void BluetoothBatteryTransport::attach(platform::BluetoothPeripheralRef peripheral) {
    if (central_) central_->stopScan();
    const Uuid identifier = peripheral->identifier();
    auto entry = peripheralSessions_.find(identifier);
    if (entry == peripheralSessions_.end() || entry->second.peripheral != peripheral) {
        peripheralSessions_[identifier] = PeripheralSession{peripheral, {}, {}, {}};
        entry = peripheralSessions_.find(identifier);
    }
    peripheral_ = peripheral;
    peripheralCacheKey_ = activeCacheKey_;
    batteryCharacteristic_ = entry->second.batteryCharacteristic;
    vendorWriteCharacteristic_ = entry->second.vendorWriteCharacteristic;
    vendorNotifyCharacteristic_ = entry->second.vendorNotifyCharacteristic;
    peripheral->setDelegate(this);
    if (peripheral->state() == BluetoothPeripheralState::connected) {
        prepareConnectedPeripheral(peripheral);
    } else {
        phase_ = Phase::locating;
        central_->connect(peripheral);
    }
}

void BluetoothBatteryTransport::prepareConnectedPeripheral(
    const platform::BluetoothPeripheralRef& peripheral) {
    if (hasRequiredCharacteristics()) {
        beginReads();
        return;
    }
    phase_ = Phase::discovering;
    peripheral->discoverServices(requestedServiceUUIDs());
}

void BluetoothBatteryTransport::beginReads() {
    if (dpiWriteCompletion_) {
        beginVendorReads();
        return;
    }
    if (!peripheral_) {
        finish();
        return;
    }
    if (readBatteryRequested_ && batteryCharacteristic_) {
        phase_ = Phase::readingStandardBattery;
        peripheral_->readValue(batteryCharacteristic_);
        return;
    }
    if (readBatteryRequested_ || readDPIRequested_) {
        beginVendorReads();
        return;
    }
    finish();
}

bool BluetoothBatteryTransport::isCurrent(const platform::BluetoothPeripheral& peripheral) const {
    return peripheral_ && peripheral_->identifier() == peripheral.identifier();
}

void BluetoothBatteryTransport::clearCurrentPeripheral() {
    peripheral_.reset();
    peripheralCacheKey_.reset();
    batteryCharacteristic_.reset();
    vendorWriteCharacteristic_.reset();
    vendorNotifyCharacteristic_.reset();
    pendingServiceUUIDs_.clear();
}

void BluetoothBatteryTransport::invalidateAllPeripheralSessions() {
    peripheralSessions_.clear();
    clearCurrentPeripheral();
}

void BluetoothBatteryTransport::invalidatePeripheralSession(
    const platform::BluetoothPeripheralRef& peripheral) {
    const auto entry = peripheralSessions_.find(peripheral->identifier());
    if (entry != peripheralSessions_.end() && entry->second.peripheral == peripheral) {
        peripheralSessions_.erase(entry);
    }
    if (peripheral_ == peripheral) clearCurrentPeripheral();
}

void BluetoothBatteryTransport::centralManagerDidUpdateState(
    platform::BluetoothCentralManager& central) {
    using State = platform::BluetoothManagerState;
    switch (central.state()) {
        case State::poweredOn:
            locatePeripheral();
            break;
        case State::unknown:
            break;
        case State::resetting:
        case State::unsupported:
        case State::unauthorized:
        case State::poweredOff:
            invalidateAllPeripheralSessions();
            finish();
            break;
    }
}

void BluetoothBatteryTransport::centralManagerDidDiscover(
    platform::BluetoothCentralManager&, const platform::BluetoothPeripheralRef& peripheral,
    std::int64_t) {
    if (peripheral && matchesTarget(*peripheral)) attach(peripheral);
}

void BluetoothBatteryTransport::centralManagerDidConnect(
    platform::BluetoothCentralManager&, const platform::BluetoothPeripheralRef& peripheral) {
    if (peripheral && isCurrent(*peripheral)) prepareConnectedPeripheral(peripheral);
}

void BluetoothBatteryTransport::centralManagerDidFailToConnect(
    platform::BluetoothCentralManager&, const platform::BluetoothPeripheralRef& peripheral,
    const std::optional<platform::BluetoothError>&) {
    if (!peripheral) return;
    const bool wasCurrent = isCurrent(*peripheral);
    invalidatePeripheralSession(peripheral);
    if (wasCurrent) finish();
}

void BluetoothBatteryTransport::centralManagerDidDisconnect(
    platform::BluetoothCentralManager&, const platform::BluetoothPeripheralRef& peripheral,
    const std::optional<platform::BluetoothError>&) {
    if (!peripheral) return;
    const bool wasCurrent = isCurrent(*peripheral);
    invalidatePeripheralSession(peripheral);
    if (wasCurrent && (completion_ || dpiWriteCompletion_)) finish();
}

// --- discovery ---------------------------------------------------------------------------

bool BluetoothBatteryTransport::hasRequiredCharacteristics() const {
    const bool vendorPair = vendorWriteCharacteristic_ && vendorNotifyCharacteristic_;
    if (!vendorRequested_) return !readBatteryRequested_ || batteryCharacteristic_;
    if (dpiWriteCompletion_ || readDPIRequested_) return vendorPair;
    return !readBatteryRequested_ || batteryCharacteristic_ || vendorPair;
}

bool BluetoothBatteryTransport::acceptsCallback(
    const platform::BluetoothPeripheral& peripheral) const {
    return operationToken_ && isCurrent(peripheral);
}

void BluetoothBatteryTransport::peripheralDidDiscoverServices(
    const platform::BluetoothPeripheralRef& peripheral,
    const std::optional<platform::BluetoothError>& error) {
    if (!peripheral || !acceptsCallback(*peripheral)) return;
    if (phase_ != Phase::discovering) return;
    if (error) {
        finish();
        return;
    }
    const auto services =
        peripheral->services().value_or(std::vector<platform::BluetoothServiceRef>{});
    std::vector<platform::BluetoothServiceRef> relevant;
    std::string label = "services: ";
    bool first = true;
    for (const auto& service : services) {
        if (!service) continue;
        const auto uuid = service->uuid();
        if (uuid == batteryServiceUUID_ || (vendorRequested_ && uuid == vendorServiceUUID_)) {
            relevant.push_back(service);
        }
        if (!first) label += ", ";
        label += uuid.uuidString();
        first = false;
    }
    probeLog_->append(ProbeLog::Direction::note, label);

    const bool hasVendor = std::any_of(relevant.begin(), relevant.end(), [this](const auto& s) {
        return s->uuid() == vendorServiceUUID_;
    });
    if (vendorRequested_ && readDPIRequested_ && !hasVendor && activeCacheKey_) {
        vendorDPIDisabled_.insert(*activeCacheKey_);
    }
    pendingServiceUUIDs_.clear();
    for (const auto& service : relevant) pendingServiceUUIDs_.insert(service->uuid().uuidString());
    if (relevant.empty()) {
        finish();
        return;
    }
    for (const auto& service : relevant) {
        if (service->uuid() == batteryServiceUUID_) {
            peripheral->discoverCharacteristics({batteryLevelUUID_}, service);
        } else {
            peripheral->discoverCharacteristics({vendorWriteUUID_, vendorNotifyUUID_}, service);
        }
    }
}

void BluetoothBatteryTransport::peripheralDidDiscoverCharacteristics(
    const platform::BluetoothPeripheralRef& peripheral,
    const platform::BluetoothServiceRef& service,
    const std::optional<platform::BluetoothError>& error) {
    if (!peripheral || !service || !acceptsCallback(*peripheral)) return;
    if (phase_ != Phase::discovering) return;
    if (!error) {
        const auto entry = peripheralSessions_.find(peripheral->identifier());
        PeripheralSession* session = entry != peripheralSessions_.end() ? &entry->second : nullptr;
        for (const auto& characteristic : service->characteristics().value_or(
                 std::vector<platform::BluetoothCharacteristicRef>{})) {
            if (!characteristic) continue;
            const auto uuid = characteristic->uuid();
            if (uuid == batteryLevelUUID_) {
                batteryCharacteristic_ = characteristic;
                if (session) session->batteryCharacteristic = characteristic;
            } else if (uuid == vendorWriteUUID_) {
                vendorWriteCharacteristic_ = characteristic;
                if (session) session->vendorWriteCharacteristic = characteristic;
            } else if (uuid == vendorNotifyUUID_) {
                vendorNotifyCharacteristic_ = characteristic;
                if (session) session->vendorNotifyCharacteristic = characteristic;
            }
        }
    }
    pendingServiceUUIDs_.erase(service->uuid().uuidString());
    if (pendingServiceUUIDs_.empty()) beginReads();
}

void BluetoothBatteryTransport::peripheralDidModifyServices(
    const platform::BluetoothPeripheralRef& peripheral,
    const std::vector<platform::BluetoothServiceRef>& invalidated) {
    if (!peripheral) return;
    const auto entry = peripheralSessions_.find(peripheral->identifier());
    if (entry == peripheralSessions_.end() || entry->second.peripheral != peripheral) return;
    auto& session = entry->second;
    auto changed = [&](const platform::BluetoothUUID& uuid) {
        return std::any_of(invalidated.begin(), invalidated.end(),
                           [&](const auto& service) { return service && service->uuid() == uuid; });
    };
    if (changed(batteryServiceUUID_)) session.batteryCharacteristic.reset();
    if (changed(vendorServiceUUID_)) {
        session.vendorWriteCharacteristic.reset();
        session.vendorNotifyCharacteristic.reset();
    }
    if (peripheral_ == peripheral) {
        batteryCharacteristic_ = session.batteryCharacteristic;
        vendorWriteCharacteristic_ = session.vendorWriteCharacteristic;
        vendorNotifyCharacteristic_ = session.vendorNotifyCharacteristic;
    }
}

}  // namespace clikora
