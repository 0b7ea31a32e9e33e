#include "platform/linux/BluezBluetoothStack.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"
#include "platform/linux/BluezBus.h"
#include "platform/linux/BluezObjectTree.h"
#include "support/Algorithms.h"

namespace clikora::platform::linux {

namespace {

BluetoothError errorOf(const BusError& error) {
    return BluetoothError{error.name + ": " + error.message};
}

std::optional<BluetoothError> errorOf(const std::optional<BusError>& error) {
    if (!error) return std::nullopt;
    return errorOf(*error);
}

class BluezCharacteristic final : public BluetoothCharacteristic {
public:
    BluezCharacteristic(std::string path, BluetoothUUID uuid)
        : path(std::move(path)), uuid_(uuid) {}
    BluetoothUUID uuid() const override { return uuid_; }
    bool isNotifying() const override { return notifying; }

    const std::string path;
    // Whether this central enabled notifications; confined to the central's queue.
    bool notifying = false;

private:
    BluetoothUUID uuid_;
};

class BluezService final : public BluetoothService {
public:
    BluezService(std::string path, BluetoothUUID uuid) : path(std::move(path)), uuid_(uuid) {}
    BluetoothUUID uuid() const override { return uuid_; }
    std::optional<std::vector<BluetoothCharacteristicRef>> characteristics() const override {
        return found;
    }

    const std::string path;
    // Confined to the central's queue.
    std::optional<std::vector<BluetoothCharacteristicRef>> found;

private:
    BluetoothUUID uuid_;
};

const BluetoothUUID kBatteryService = BluetoothUUID::of("180F");
const BluetoothUUID kBatteryLevel = BluetoothUUID::of("2A19");

// Since BlueZ 5.48 the battery service is BlueZ's own: it is not exported as a GATT service,
// and its level shows as the device's Battery1 interface instead. Such a device gets a service
// and a characteristic that stand for it, at paths no bus object can have ('#' is not allowed
// in them), whose reads answer BlueZ's reading.
std::string batteryServicePath(const std::string& device) {
    return device + "#battery";
}
std::string batteryLevelPath(const std::string& device) {
    return device + "#battery/level";
}

// Empty `wanted` asks for everything.
bool wants(const std::vector<BluetoothUUID>& wanted, const BluetoothUUID& uuid) {
    return wanted.empty() || contains(wanted, uuid);
}

}  // namespace

class BluezPeripheral;

// Everything a central knows and does. The bus's thread only hands events over to the queue;
// all state below `bus` is read and written on the queue alone.
// The longest wait between two listings of BlueZ's objects that failed, as for every other
// Bluetooth back-off: powers of two up to a minute.
constexpr double kMaxListingRetryDelay = 60.0;
constexpr int kMaxListingRetryShift = 6;

class BluezCentralCore final : public BluezBusListener,
                               public std::enable_shared_from_this<BluezCentralCore> {
public:
    BluezCentralCore(SerialQueue& queue, BluetoothCentralManagerDelegate& delegate,
                     std::unique_ptr<BluezBus> bus)
        : queue_(queue), delegate_(&delegate), bus_(std::move(bus)) {}

    void start(BluetoothCentralManager& central);
    // On the queue, from the central's destructor: nothing is reported from here on.
    void shutdown();

    // BluezBusListener: on the bus's thread.
    void interfacesAdded(const std::string& path, const BusInterfaces& interfaces) override {
        post([path, interfaces](BluezCentralCore& core) { core.added(path, interfaces); });
    }
    void interfacesRemoved(const std::string& path,
                           const std::vector<std::string>& interfaces) override {
        post([path, interfaces](BluezCentralCore& core) { core.removed(path, interfaces); });
    }
    void propertiesChanged(const std::string& path, const std::string& interface,
                           const BusProperties& changed) override {
        post([path, interface, changed](BluezCentralCore& core) {
            core.changed(path, interface, changed);
        });
    }
    void serviceChanged(bool present) override {
        post([present](BluezCentralCore& core) { core.serviceAppeared(present); });
    }

    // The central's calls, on the queue.
    BluetoothManagerState state() const { return reported_; }
    std::vector<BluetoothPeripheralRef> retrievePeripherals(const std::vector<Uuid>& identifiers);
    std::vector<BluetoothPeripheralRef> retrieveConnectedPeripherals(
        const std::vector<BluetoothUUID>& services);
    void scanForPeripherals(const std::vector<BluetoothUUID>& services);
    void stopScan();
    bool isScanning() const { return scanning_; }
    void connect(const BluetoothPeripheralRef& peripheral);

    // The peripherals' calls, on the queue.
    const BluezDevice* device(const std::string& path) const { return tree_.device(path); }
    void discoverServices(BluezPeripheral& peripheral, const std::vector<BluetoothUUID>& wanted);
    void discoverCharacteristics(BluezPeripheral& peripheral,
                                 const std::vector<BluetoothUUID>& wanted,
                                 const BluetoothServiceRef& service);
    void readValue(BluezPeripheral& peripheral, const BluetoothCharacteristicRef& characteristic);
    void writeValue(BluezPeripheral& peripheral, const Bytes& value,
                    const BluetoothCharacteristicRef& characteristic);
    void setNotifyValue(BluezPeripheral& peripheral, bool enabled,
                        const BluetoothCharacteristicRef& characteristic);

private:
    // Runs `work` on the queue, unless the central is gone by then.
    void post(std::function<void(BluezCentralCore&)> work) {
        queue_.post([weak = weak_from_this(), work = std::move(work)] {
            auto self = weak.lock();
            if (self && self->delegate_) work(*self);
        });
    }
    // Runs `work` on the queue with the peripheral's delegate, if the peripheral still has one
    // and is still on the connection the call was made over (`connection`, taken on the queue
    // when the call was made): the answer to a call over a link that went is not delivered. For
    // answers to calls, which must not arrive on the caller's stack.
    void deliver(const std::shared_ptr<BluezPeripheral>& peripheral, std::uint64_t connection,
                 std::function<void(BluetoothPeripheralDelegate&)> work);
    // The same at once, for what an event from the bus brings: those run on the queue already,
    // and a second hop would let a later answer overtake them.
    static void report(const std::shared_ptr<BluezPeripheral>& peripheral,
                       const std::function<void(BluetoothPeripheralDelegate&)>& work);

    // Asks BlueZ for its objects; an answer to an earlier request is then ignored.
    void requestListing();
    void listed(std::optional<BusObjects> objects);
    void added(const std::string& path, const BusInterfaces& interfaces);
    void removed(const std::string& path, const std::vector<std::string>& interfaces);
    void changed(const std::string& path, const std::string& interface,
                 const BusProperties& changed);
    void serviceAppeared(bool present);

    BluetoothManagerState currentState() const;
    void reportState();
    std::shared_ptr<BluezPeripheral> handle(const std::string& path);
    std::shared_ptr<BluezPeripheral> handedOut(const std::string& path) const;
    bool onAdapter(const BluezDevice& device) const;
    void discovered(const std::string& path);
    void connectFinished(const std::shared_ptr<BluezPeripheral>& peripheral,
                         const std::optional<BusError>& error);
    void disconnected(const std::string& path);
    void resolveDiscoveries();
    void notified(const std::string& characteristic, const Bytes& value);

    SerialQueue& queue_;
    BluetoothCentralManagerDelegate* delegate_;
    BluetoothCentralManager* central_ = nullptr;
    std::unique_ptr<BluezBus> bus_;

    BluezObjectTree tree_;
    // BlueZ answered the listing of its objects, and is still there.
    bool servicePresent_ = false;
    bool listedOnce_ = false;
    // Requests of the listing so far; only the answer to the last one counts.
    std::uint64_t listings_ = 0;
    // Listings that failed in a row, and the one asked again after a back-off.
    int failedListings_ = 0;
    WorkItem listingRetry_;
    BluetoothManagerState reported_ = BluetoothManagerState::unknown;
    bool scanning_ = false;
    bool discoveryStarted_ = false;
    std::vector<BluetoothUUID> scanServices_;
    // One object per device handed out, by device path, until the device or the radio goes.
    std::map<std::string, std::shared_ptr<BluezPeripheral>> peripherals_;
};

class BluezPeripheral final : public BluetoothPeripheral,
                              public std::enable_shared_from_this<BluezPeripheral> {
public:
    BluezPeripheral(std::weak_ptr<BluezCentralCore> core, std::string path, Uuid identifier)
        : path(std::move(path)), core_(std::move(core)), identifier_(identifier) {}

    Uuid identifier() const override { return identifier_; }
    std::optional<std::string> name() const override {
        const auto* known = device();
        return known ? known->name : std::nullopt;
    }
    BluetoothPeripheralState state() const override {
        const auto* known = device();
        if (known && known->connected) return BluetoothPeripheralState::connected;
        return connecting ? BluetoothPeripheralState::connecting
                          : BluetoothPeripheralState::disconnected;
    }
    std::optional<std::vector<BluetoothServiceRef>> services() const override {
        if (!services_) return std::nullopt;
        return std::vector<BluetoothServiceRef>(services_->begin(), services_->end());
    }
    void setDelegate(BluetoothPeripheralDelegate* delegate) override { delegate_ = delegate; }

    void discoverServices(const std::vector<BluetoothUUID>& wanted) override {
        if (auto core = core_.lock()) core->discoverServices(*this, wanted);
    }
    void discoverCharacteristics(const std::vector<BluetoothUUID>& wanted,
                                 const BluetoothServiceRef& service) override {
        if (auto core = core_.lock()) core->discoverCharacteristics(*this, wanted, service);
    }
    void readValue(const BluetoothCharacteristicRef& characteristic) override {
        if (auto core = core_.lock()) core->readValue(*this, characteristic);
    }
    void setNotifyValue(bool enabled, const BluetoothCharacteristicRef& characteristic) override {
        if (auto core = core_.lock()) core->setNotifyValue(*this, enabled, characteristic);
    }
    void writeValue(const Bytes& value, const BluetoothCharacteristicRef& characteristic) override {
        if (auto core = core_.lock()) core->writeValue(*this, value, characteristic);
    }

    // The connection is gone: what was discovered over it is too.
    void forgetConnection() {
        ++connection;
        connecting = false;
        wantedServices.reset();
        services_.reset();
        for (auto& [path, characteristic] : characteristics) characteristic->notifying = false;
        characteristics.clear();
    }

    std::shared_ptr<BluezService> serviceHandle(const std::string& servicePath,
                                                const BluetoothUUID& uuid) {
        if (services_) {
            for (const auto& known : *services_) {
                if (known->path == servicePath) return known;
            }
        }
        return std::make_shared<BluezService>(servicePath, uuid);
    }
    std::shared_ptr<BluezCharacteristic> characteristicHandle(const std::string& characteristicPath,
                                                              const BluetoothUUID& uuid) {
        auto& slot = characteristics[characteristicPath];
        if (!slot) slot = std::make_shared<BluezCharacteristic>(characteristicPath, uuid);
        return slot;
    }

    const std::string path;
    // All below confined to the central's queue.
    BluetoothPeripheralDelegate* delegate_ = nullptr;
    // Counts the connections that went.
    std::uint64_t connection = 0;
    bool connecting = false;
    // A service discovery waiting for BlueZ to resolve the device's services.
    std::optional<std::vector<BluetoothUUID>> wantedServices;
    std::optional<std::vector<std::shared_ptr<BluezService>>> services_;
    std::map<std::string, std::shared_ptr<BluezCharacteristic>> characteristics;

private:
    const BluezDevice* device() const {
        auto core = core_.lock();
        return core ? core->device(path) : nullptr;
    }

    std::weak_ptr<BluezCentralCore> core_;
    Uuid identifier_;
};

// --- life -------------------------------------------------------------------------------------

void BluezCentralCore::start(BluetoothCentralManager& central) {
    central_ = &central;
    if (!bus_) {
        // No bus at all: the first and only report says so.
        post([](BluezCentralCore& core) {
            core.listedOnce_ = true;
            core.reportState();
        });
        return;
    }
    bus_->listen(*this);
    requestListing();
}

void BluezCentralCore::requestListing() {
    listingRetry_.cancel();
    listingRetry_ = {};
    const std::uint64_t request = ++listings_;
    bus_->managedObjects(
        [this, request](std::optional<BusObjects> objects, const std::optional<BusError>&) {
            post([request, objects = std::move(objects)](BluezCentralCore& core) mutable {
                if (request == core.listings_) core.listed(std::move(objects));
            });
        });
}

void BluezCentralCore::shutdown() {
    listingRetry_.cancel();
    delegate_ = nullptr;
    central_ = nullptr;
    // Joins the bus's thread: no event is handed over after this.
    bus_.reset();
    for (auto& [path, peripheral] : peripherals_) peripheral->forgetConnection();
    peripherals_.clear();
}

void BluezCentralCore::deliver(const std::shared_ptr<BluezPeripheral>& peripheral,
                               std::uint64_t connection,
                               std::function<void(BluetoothPeripheralDelegate&)> work) {
    post([peripheral, connection, work = std::move(work)](BluezCentralCore&) {
        if (peripheral->delegate_ && peripheral->connection == connection) {
            work(*peripheral->delegate_);
        }
    });
}

void BluezCentralCore::report(const std::shared_ptr<BluezPeripheral>& peripheral,
                              const std::function<void(BluetoothPeripheralDelegate&)>& work) {
    if (peripheral->delegate_) work(*peripheral->delegate_);
}

void BluezCentralCore::listed(std::optional<BusObjects> objects) {
    listedOnce_ = true;
    servicePresent_ = objects.has_value();
    if (objects) {
        failedListings_ = 0;
        tree_.reset(*objects);
    } else {
        // BlueZ may be starting, or too busy to answer in time: ask again after a back-off
        // (1, 2, 4 ... 60 s), not only when its name changes owner.
        const double delay =
            std::min(kMaxListingRetryDelay, double(std::uint64_t{1} << failedListings_));
        failedListings_ = std::min(failedListings_ + 1, kMaxListingRetryShift);
        listingRetry_ = queue_.asyncAfter(delay, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && self->delegate_ && self->bus_) self->requestListing();
        });
        tree_.clear();
    }
    reportState();
    resolveDiscoveries();
}

void BluezCentralCore::serviceAppeared(bool present) {
    failedListings_ = 0;
    if (present) {
        if (bus_) requestListing();
        return;
    }
    // Nothing to ask until BlueZ is back, which its name's new owner will tell.
    listingRetry_.cancel();
    listingRetry_ = {};
    ++listings_;
    servicePresent_ = false;
    std::vector<std::string> connected;
    for (const auto& [path, device] : tree_.devices()) {
        if (device.connected) connected.push_back(path);
    }
    tree_.clear();
    for (const auto& path : connected) disconnected(path);
    reportState();
}

// --- state ------------------------------------------------------------------------------------

BluetoothManagerState BluezCentralCore::currentState() const {
    if (!listedOnce_) return BluetoothManagerState::unknown;
    const auto* adapter = tree_.adapter();
    if (!servicePresent_ || !adapter) return BluetoothManagerState::unsupported;
    return adapter->powered ? BluetoothManagerState::poweredOn : BluetoothManagerState::poweredOff;
}

void BluezCentralCore::reportState() {
    const auto now = currentState();
    if (now == reported_) return;
    reported_ = now;
    if (now != BluetoothManagerState::poweredOn) {
        // Without the radio nothing stays connected or scanning, and the devices handed out are
        // forgotten: after it returns, each comes as a new object.
        scanning_ = false;
        discoveryStarted_ = false;
        for (auto& [path, peripheral] : peripherals_) peripheral->forgetConnection();
        peripherals_.clear();
    }
    if (delegate_ && central_) delegate_->centralManagerDidUpdateState(*central_);
}

// --- events -----------------------------------------------------------------------------------

void BluezCentralCore::added(const std::string& path, const BusInterfaces& interfaces) {
    const bool known = tree_.device(path) != nullptr;
    tree_.add(path, interfaces);
    reportState();
    if (!known && tree_.device(path)) discovered(path);
    resolveDiscoveries();
}

void BluezCentralCore::removed(const std::string& path,
                               const std::vector<std::string>& interfaces) {
    const auto has = [&](std::string_view name) {
        return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end();
    };
    if (has("org.bluez.Device1")) {
        if (const auto* device = tree_.device(path); device && device->connected) {
            disconnected(path);
        }
        peripherals_.erase(path);
    }
    if (has("org.bluez.GattService1")) {
        // A service that goes while its device stays connected has changed under the central.
        if (const auto* service = tree_.service(path)) {
            auto peripheral = handedOut(service->device);
            const auto* device = tree_.device(service->device);
            if (peripheral && peripheral->services_ && device && device->connected) {
                auto& list = *peripheral->services_;
                auto it = std::find_if(list.begin(), list.end(),
                                       [&](const auto& known) { return known->path == path; });
                if (it != list.end()) {
                    std::vector<BluetoothServiceRef> invalidated{*it};
                    list.erase(it);
                    report(peripheral, [&](auto& delegate) {
                        delegate.peripheralDidModifyServices(peripheral, invalidated);
                    });
                }
            }
        }
    }
    tree_.remove(path, interfaces);
    reportState();
}

void BluezCentralCore::changed(const std::string& path, const std::string& interface,
                               const BusProperties& properties) {
    if (interface == "org.bluez.GattCharacteristic1") {
        if (auto value = BluezObjectTree::changedValue(properties)) notified(path, *value);
        return;
    }
    const auto* before = tree_.device(path);
    const bool wasConnected = before && before->connected;
    tree_.change(path, interface, properties);
    reportState();
    if (interface != "org.bluez.Device1") return;
    const auto* after = tree_.device(path);
    if (!after) return;
    if (wasConnected && !after->connected) {
        disconnected(path);
    } else if (!wasConnected && after->connected) {
        if (auto peripheral = handedOut(path); peripheral && peripheral->connecting) {
            connectFinished(peripheral, std::nullopt);
        }
    }
    // A device seen again while scanning updates its signal strength.
    if (properties.count("RSSI")) discovered(path);
    resolveDiscoveries();
}

void BluezCentralCore::discovered(const std::string& path) {
    const auto* device = tree_.device(path);
    if (!scanning_ || !device || !onAdapter(*device)) return;
    const bool offers =
        scanServices_.empty() ||
        std::any_of(device->uuids.begin(), device->uuids.end(),
                    [&](const auto& uuid) { return contains(scanServices_, uuid); });
    if (!offers) return;
    auto peripheral = handle(path);
    if (delegate_ && central_) delegate_->centralManagerDidDiscover(*central_, peripheral, 0);
}

void BluezCentralCore::disconnected(const std::string& path) {
    auto peripheral = handedOut(path);
    if (!peripheral) return;
    peripheral->forgetConnection();
    if (delegate_ && central_) {
        delegate_->centralManagerDidDisconnect(*central_, peripheral,
                                               BluetoothError{"The peripheral disconnected."});
    }
}

void BluezCentralCore::resolveDiscoveries() {
    std::vector<std::shared_ptr<BluezPeripheral>> resolved;
    for (const auto& [path, peripheral] : peripherals_) {
        if (!peripheral->wantedServices) continue;
        const auto* device = tree_.device(path);
        if (!device || !device->connected || !device->servicesResolved) continue;
        const auto wanted = *std::exchange(peripheral->wantedServices, std::nullopt);
        std::vector<std::shared_ptr<BluezService>> found;
        bool exportsBattery = false;
        for (const auto& servicePath : tree_.servicesOf(path)) {
            const auto* service = tree_.service(servicePath);
            if (!service) continue;
            exportsBattery = exportsBattery || service->uuid == kBatteryService;
            if (wants(wanted, service->uuid)) {
                found.push_back(peripheral->serviceHandle(servicePath, service->uuid));
            }
        }
        if (!exportsBattery && device->batteryPercentage && wants(wanted, kBatteryService)) {
            found.insert(found.begin(),
                         peripheral->serviceHandle(batteryServicePath(path), kBatteryService));
        }
        peripheral->services_ = std::move(found);
        resolved.push_back(peripheral);
    }
    for (const auto& peripheral : resolved) {
        report(peripheral, [&](auto& delegate) {
            delegate.peripheralDidDiscoverServices(peripheral, std::nullopt);
        });
    }
}

void BluezCentralCore::notified(const std::string& characteristicPath, const Bytes& value) {
    const auto* characteristic = tree_.characteristic(characteristicPath);
    const auto* service = characteristic ? tree_.service(characteristic->service) : nullptr;
    auto peripheral = service ? handedOut(service->device) : nullptr;
    if (!peripheral) return;
    auto it = peripheral->characteristics.find(characteristicPath);
    // Values that change on reads, or on notifications someone else asked for, are not ours.
    if (it == peripheral->characteristics.end() || !it->second->notifying) return;
    const BluetoothCharacteristicRef handle = it->second;
    report(peripheral, [&](auto& delegate) {
        delegate.peripheralDidUpdateValue(peripheral, handle, value, std::nullopt);
    });
}

// --- the central's calls ----------------------------------------------------------------------

std::shared_ptr<BluezPeripheral> BluezCentralCore::handle(const std::string& path) {
    auto& slot = peripherals_[path];
    if (!slot) {
        slot = std::make_shared<BluezPeripheral>(weak_from_this(), path,
                                                 tree_.device(path)->identifier);
    }
    return slot;
}

std::shared_ptr<BluezPeripheral> BluezCentralCore::handedOut(const std::string& path) const {
    auto it = peripherals_.find(path);
    return it == peripherals_.end() ? nullptr : it->second;
}

bool BluezCentralCore::onAdapter(const BluezDevice& device) const {
    const auto adapter = tree_.adapterPath();
    return adapter && device.adapter == *adapter;
}

std::vector<BluetoothPeripheralRef> BluezCentralCore::retrievePeripherals(
    const std::vector<Uuid>& identifiers) {
    std::vector<BluetoothPeripheralRef> found;
    if (reported_ != BluetoothManagerState::poweredOn) return found;
    for (const auto& [path, device] : tree_.devices()) {
        if (onAdapter(device) && std::find(identifiers.begin(), identifiers.end(),
                                           device.identifier) != identifiers.end()) {
            found.push_back(handle(path));
        }
    }
    return found;
}

std::vector<BluetoothPeripheralRef> BluezCentralCore::retrieveConnectedPeripherals(
    const std::vector<BluetoothUUID>& services) {
    std::vector<BluetoothPeripheralRef> found;
    if (reported_ != BluetoothManagerState::poweredOn) return found;
    for (const auto& [path, device] : tree_.devices()) {
        const bool offers = std::any_of(device.uuids.begin(), device.uuids.end(),
                                        [&](const auto& uuid) { return contains(services, uuid); });
        if (onAdapter(device) && device.connected && offers) found.push_back(handle(path));
    }
    return found;
}

void BluezCentralCore::scanForPeripherals(const std::vector<BluetoothUUID>& services) {
    const auto adapter = tree_.adapterPath();
    if (reported_ != BluetoothManagerState::poweredOn || !adapter || !bus_) return;
    scanning_ = true;
    scanServices_ = services;
    if (discoveryStarted_) return;
    discoveryStarted_ = true;
    std::vector<std::string> uuids;
    for (const auto& uuid : services) uuids.push_back(uuid.full().lowercaseString());
    // A failed start leaves the scan seeing nothing; the caller's time-out ends it.
    bus_->startDiscovery(*adapter, uuids, [](const std::optional<BusError>&) {});
}

void BluezCentralCore::stopScan() {
    scanning_ = false;
    if (!discoveryStarted_ || !bus_) return;
    discoveryStarted_ = false;
    if (const auto adapter = tree_.adapterPath()) {
        bus_->stopDiscovery(*adapter, [](const std::optional<BusError>&) {});
    }
}

void BluezCentralCore::connect(const BluetoothPeripheralRef& peripheral) {
    auto own = std::dynamic_pointer_cast<BluezPeripheral>(peripheral);
    if (!own || !bus_ || handedOut(own->path) != own) return;
    if (own->state() == BluetoothPeripheralState::connected) {
        own->connecting = true;
        post([own](BluezCentralCore& core) { core.connectFinished(own, std::nullopt); });
        return;
    }
    own->connecting = true;
    bus_->connectDevice(own->path, [this, own](const std::optional<BusError>& error) {
        post([own, error](BluezCentralCore& core) { core.connectFinished(own, error); });
    });
}

void BluezCentralCore::connectFinished(const std::shared_ptr<BluezPeripheral>& peripheral,
                                       const std::optional<BusError>& error) {
    // The first of the reply and the connected device decides; the other finds nothing to do.
    if (!peripheral->connecting || !central_) return;
    peripheral->connecting = false;
    // Connecting a device that is connected already is no failure.
    if (error && error->name != "org.bluez.Error.AlreadyConnected") {
        delegate_->centralManagerDidFailToConnect(*central_, peripheral, errorOf(*error));
        return;
    }
    delegate_->centralManagerDidConnect(*central_, peripheral);
}

// --- the peripherals' calls -------------------------------------------------------------------

void BluezCentralCore::discoverServices(BluezPeripheral& peripheral,
                                        const std::vector<BluetoothUUID>& wanted) {
    if (peripheral.state() != BluetoothPeripheralState::connected) return;
    // BlueZ resolves a device's services by itself once connected; this waits for that.
    peripheral.wantedServices = wanted;
    post([](BluezCentralCore& core) { core.resolveDiscoveries(); });
}

void BluezCentralCore::discoverCharacteristics(BluezPeripheral& peripheral,
                                               const std::vector<BluetoothUUID>& wanted,
                                               const BluetoothServiceRef& service) {
    auto own = std::dynamic_pointer_cast<BluezService>(service);
    if (!own || peripheral.state() != BluetoothPeripheralState::connected) return;
    auto self = peripheral.shared_from_this();
    if (own->path == batteryServicePath(peripheral.path)) {
        std::vector<BluetoothCharacteristicRef> found;
        if (wants(wanted, kBatteryLevel)) {
            found.push_back(
                peripheral.characteristicHandle(batteryLevelPath(peripheral.path), kBatteryLevel));
        }
        own->found = std::move(found);
        deliver(self, peripheral.connection, [self, own](auto& delegate) {
            delegate.peripheralDidDiscoverCharacteristics(self, own, std::nullopt);
        });
        return;
    }
    if (!tree_.service(own->path)) {
        deliver(self, peripheral.connection, [self, own](auto& delegate) {
            delegate.peripheralDidDiscoverCharacteristics(self, own,
                                                          BluetoothError{"The service is gone."});
        });
        return;
    }
    std::vector<BluetoothCharacteristicRef> found;
    for (const auto& path : tree_.characteristicsOf(own->path)) {
        const auto* characteristic = tree_.characteristic(path);
        if (characteristic && wants(wanted, characteristic->uuid)) {
            found.push_back(peripheral.characteristicHandle(path, characteristic->uuid));
        }
    }
    own->found = std::move(found);
    deliver(self, peripheral.connection, [self, own](auto& delegate) {
        delegate.peripheralDidDiscoverCharacteristics(self, own, std::nullopt);
    });
}

void BluezCentralCore::readValue(BluezPeripheral& peripheral,
                                 const BluetoothCharacteristicRef& characteristic) {
    auto own = std::dynamic_pointer_cast<BluezCharacteristic>(characteristic);
    if (!own || !bus_) return;
    auto self = peripheral.shared_from_this();
    const auto connection = peripheral.connection;
    if (own->path == batteryLevelPath(peripheral.path)) {
        const auto* device = tree_.device(peripheral.path);
        std::optional<Bytes> value;
        std::optional<BluetoothError> failure;
        if (device && device->batteryPercentage) {
            value = Bytes{*device->batteryPercentage};
        } else {
            failure = BluetoothError{"BlueZ reports no battery level."};
        }
        BluetoothCharacteristicRef handle = own;
        deliver(self, connection, [self, handle, value, failure](auto& delegate) {
            delegate.peripheralDidUpdateValue(self, handle, value, failure);
        });
        return;
    }
    bus_->readValue(own->path, [this, self, own, connection](std::optional<Bytes> value,
                                                             const std::optional<BusError>& error) {
        std::optional<BluetoothError> failure = errorOf(error);
        if (value && value->size() > BluezObjectTree::maxValueLength) {
            value.reset();
            failure = BluetoothError{"The value is longer than an attribute can be."};
        }
        BluetoothCharacteristicRef handle = own;
        deliver(self, connection, [self, handle, value, failure](auto& delegate) {
            delegate.peripheralDidUpdateValue(self, handle, value, failure);
        });
    });
}

void BluezCentralCore::writeValue(BluezPeripheral& peripheral, const Bytes& value,
                                  const BluetoothCharacteristicRef& characteristic) {
    auto own = std::dynamic_pointer_cast<BluezCharacteristic>(characteristic);
    if (!own || !bus_) return;
    auto self = peripheral.shared_from_this();
    const auto connection = peripheral.connection;
    bus_->writeValue(
        own->path, value, [this, self, own, connection](const std::optional<BusError>& error) {
            BluetoothCharacteristicRef handle = own;
            deliver(self, connection, [self, handle, failure = errorOf(error)](auto& delegate) {
                delegate.peripheralDidWriteValue(self, handle, failure);
            });
        });
}

void BluezCentralCore::setNotifyValue(BluezPeripheral& peripheral, bool enabled,
                                      const BluetoothCharacteristicRef& characteristic) {
    auto own = std::dynamic_pointer_cast<BluezCharacteristic>(characteristic);
    if (!own || !bus_) return;
    auto self = peripheral.shared_from_this();
    const auto connection = peripheral.connection;
    auto finished = [this, self, own, enabled, connection](const std::optional<BusError>& error) {
        post([self, own, enabled, error, connection](BluezCentralCore&) {
            if (self->connection != connection) return;
            if (!error) own->notifying = enabled;
            BluetoothCharacteristicRef handle = own;
            if (self->delegate_) {
                self->delegate_->peripheralDidUpdateNotificationState(self, handle, errorOf(error));
            }
        });
    };
    if (own->notifying == enabled) {
        // BlueZ refuses to start what this client started already.
        finished(std::nullopt);
    } else if (enabled) {
        bus_->startNotify(own->path, finished);
    } else {
        bus_->stopNotify(own->path, finished);
    }
}

// --- the central ------------------------------------------------------------------------------

namespace {

class BluezCentral final : public BluetoothCentralManager {
public:
    explicit BluezCentral(std::shared_ptr<BluezCentralCore> core) : core_(std::move(core)) {}
    ~BluezCentral() override { core_->shutdown(); }

    BluetoothManagerState state() const override { return core_->state(); }
    std::vector<BluetoothPeripheralRef> retrievePeripherals(
        const std::vector<Uuid>& identifiers) override {
        return core_->retrievePeripherals(identifiers);
    }
    std::vector<BluetoothPeripheralRef> retrieveConnectedPeripherals(
        const std::vector<BluetoothUUID>& services) override {
        return core_->retrieveConnectedPeripherals(services);
    }
    void scanForPeripherals(const std::vector<BluetoothUUID>& services) override {
        core_->scanForPeripherals(services);
    }
    void stopScan() override { core_->stopScan(); }
    bool isScanning() const override { return core_->isScanning(); }
    void connect(const BluetoothPeripheralRef& peripheral) override { core_->connect(peripheral); }

private:
    std::shared_ptr<BluezCentralCore> core_;
};

}  // namespace

BluezBluetoothStack::BluezBluetoothStack(BusOpener openBus) : openBus_(std::move(openBus)) {}

std::unique_ptr<BluetoothCentralManager> BluezBluetoothStack::makeCentralManager(
    BluetoothCentralManagerDelegate& delegate, SerialQueue& queue) {
    auto core =
        std::make_shared<BluezCentralCore>(queue, delegate, openBus_ ? openBus_() : nullptr);
    auto central = std::make_unique<BluezCentral>(core);
    core->start(*central);
    return central;
}

}  // namespace clikora::platform::linux
