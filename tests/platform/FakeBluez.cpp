#include "platform/FakeBluez.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cstdio>

namespace clikora::test {

namespace {

constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";

using Options = std::map<std::string, sdbus::Variant>;
using platform::sim::SimBluetoothFaults;
using platform::sim::SimBluetoothMouse;
using platform::sim::SimGattIdentifiers;

std::string longForm(const platform::BluetoothUUID& uuid) {
    return uuid.full().lowercaseString();
}

sdbus::Error failed(const std::string& message) {
    return sdbus::Error("org.bluez.Error.Failed", message);
}

}  // namespace

struct FakeBluez::Mouse {
    std::shared_ptr<SimBluetoothMouse> sim;
    std::string address;
    std::string path;
    // Guarded by the fake's mutex.
    bool connected = false;
    bool servicesResolved = false;
    bool notifying = false;
    platform::Bytes notifyValue;
    std::vector<std::unique_ptr<sdbus::IObject>> objects;
    sdbus::IObject* device = nullptr;
    sdbus::IObject* notify = nullptr;
};

FakeBluez::FakeBluez(const std::string& busAddress, bool listsObjects) {
    try {
        connection_ = sdbus::createSessionBusConnectionWithAddress(busAddress);
        // The object manager first: a client that sees the name may list objects at once.
        if (listsObjects) connection_->addObjectManager("/", sdbus::floating_slot);
        connection_->requestName("org.bluez");
        connection_->enterEventLoopAsync();
    } catch (const sdbus::Error&) {
        connection_.reset();
    }
}

void FakeBluez::startListing() {
    connection_->addObjectManager("/", sdbus::floating_slot);
}

void FakeBluez::addForeignObjects(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        // "/org/bluez/hci0/aaa..." sorts before every "/org/bluez/hci0/dev_...".
        auto object = sdbus::createObject(*connection_,
                                          std::string(adapterPath) + "/aaa" + std::to_string(k));
        object->registerProperty("State").onInterface("org.bluez.MediaTransport1").withGetter([] {
            return std::string("idle");
        });
        object->finishRegistration();
        others_.push_back(std::move(object));
    }
}

void FakeBluez::addRememberedDevices(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        char address[18];
        std::snprintf(address, sizeof address, "00:11:22:33:%02X:%02X", unsigned(k >> 8 & 0xFF),
                      unsigned(k & 0xFF));
        std::string path = std::string(adapterPath) + "/dev_00_11_22_33_" +
                           std::string(address + 12, 2) + "_" + std::string(address + 15, 2);
        auto object = sdbus::createObject(*connection_, path);
        object->registerProperty("Address").onInterface(kDevice).withGetter(
            [text = std::string(address)] { return text; });
        object->registerProperty("Adapter").onInterface(kDevice).withGetter(
            [] { return sdbus::ObjectPath(adapterPath); });
        object->registerProperty("Connected").onInterface(kDevice).withGetter([] { return false; });
        object->finishRegistration();
        others_.push_back(std::move(object));
    }
}

FakeBluez::~FakeBluez() {
    if (connection_) connection_->leaveEventLoop();
    others_.clear();
    mice_.clear();
    adapter_.reset();
}

void FakeBluez::record(const std::string& method) {
    std::lock_guard guard(mutex_);
    calls_.push_back(method);
}

void FakeBluez::addAdapter(bool powered) {
    {
        std::lock_guard guard(mutex_);
        powered_ = powered;
    }
    adapter_ = sdbus::createObject(*connection_, adapterPath);
    auto& adapter = *adapter_;
    adapter.registerProperty("Address").onInterface(kAdapter).withGetter(
        [] { return std::string("00:1A:7D:DA:71:13"); });
    adapter.registerProperty("Powered").onInterface(kAdapter).withGetter([this] {
        std::lock_guard guard(mutex_);
        return powered_;
    });
    adapter.registerMethod("SetDiscoveryFilter")
        .onInterface(kAdapter)
        .implementedAs([this](const Options& filter) {
            record("SetDiscoveryFilter");
            std::lock_guard guard(mutex_);
            filterUUIDs_.clear();
            filterTransport_.clear();
            if (auto it = filter.find("UUIDs"); it != filter.end()) {
                filterUUIDs_ = it->second.get<std::vector<std::string>>();
            }
            if (auto it = filter.find("Transport"); it != filter.end()) {
                filterTransport_ = it->second.get<std::string>();
            }
        });
    adapter.registerMethod("StartDiscovery").onInterface(kAdapter).implementedAs([this] {
        record("StartDiscovery");
        std::lock_guard guard(mutex_);
        discovering_ = true;
        discoveryChanged_.notify_all();
    });
    adapter.registerMethod("StopDiscovery").onInterface(kAdapter).implementedAs([this] {
        record("StopDiscovery");
        std::lock_guard guard(mutex_);
        discovering_ = false;
        discoveryChanged_.notify_all();
    });
    adapter.finishRegistration();
    adapter.emitInterfacesAddedSignal();
}

void FakeBluez::setPowered(bool powered) {
    {
        std::lock_guard guard(mutex_);
        powered_ = powered;
    }
    adapter_->emitPropertiesChangedSignal(kAdapter, {"Powered"});
    if (powered) return;
    for (auto& mouse : mice_) {
        bool wasConnected;
        {
            std::lock_guard guard(mutex_);
            wasConnected = mouse->connected;
        }
        if (wasConnected) setConnected(*mouse, false);
    }
}

void FakeBluez::addMouse(std::shared_ptr<SimBluetoothMouse> sim, const std::string& address,
                         bool connected, bool announce) {
    auto mouse = std::make_unique<Mouse>();
    mouse->sim = std::move(sim);
    mouse->address = address;
    std::string suffix = address;
    std::replace(suffix.begin(), suffix.end(), ':', '_');
    mouse->path = std::string(adapterPath) + "/dev_" + suffix;
    mouse->connected = connected;
    mouse->servicesResolved = connected;
    auto& added = *mice_.emplace_back(std::move(mouse));
    addDeviceObjects(added);
    if (announce) {
        // The GATT objects before the device: once the device is seen it may be connected at
        // once, and its services must be known by the time they count as resolved.
        for (auto it = added.objects.rbegin(); it != added.objects.rend(); ++it) {
            (*it)->emitInterfacesAddedSignal();
        }
    }
}

void FakeBluez::addDeviceObjects(Mouse& mouse) {
    const auto& description = mouse.sim->description();
    auto device = sdbus::createObject(*connection_, mouse.path);
    device->registerProperty("Address").onInterface(kDevice).withGetter(
        [&mouse] { return mouse.address; });
    if (description.name) {
        device->registerProperty("Name").onInterface(kDevice).withGetter(
            [name = *description.name] { return name; });
    }
    device->registerProperty("Adapter").onInterface(kDevice).withGetter(
        [] { return sdbus::ObjectPath(adapterPath); });
    device->registerProperty("Connected").onInterface(kDevice).withGetter([this, &mouse] {
        std::lock_guard guard(mutex_);
        return mouse.connected;
    });
    device->registerProperty("ServicesResolved").onInterface(kDevice).withGetter([this, &mouse] {
        std::lock_guard guard(mutex_);
        return mouse.servicesResolved;
    });
    std::vector<std::string> uuids{"00001812-0000-1000-8000-00805f9b34fb"};
    if (description.batteryService) uuids.push_back(longForm(SimGattIdentifiers::batteryService));
    if (description.vendorService) uuids.push_back(longForm(SimGattIdentifiers::vendorService));
    device->registerProperty("UUIDs").onInterface(kDevice).withGetter([uuids] { return uuids; });
    device->registerProperty("RSSI").onInterface(kDevice).withGetter(
        [] { return std::int16_t(-52); });
    const bool keepBattery = keepBatteryServices_ && description.batteryService;
    if (keepBattery) {
        device->registerProperty("Percentage")
            .onInterface("org.bluez.Battery1")
            .withGetter([&mouse] { return mouse.sim->batteryLevel(); });
    }
    device->registerMethod("Connect").onInterface(kDevice).implementedAs([this, &mouse] {
        record("Connect");
        if (mouse.sim->faults().refuseConnect) throw failed("Page Timeout");
        setConnected(mouse, true);
    });
    device->finishRegistration();
    mouse.device = device.get();
    mouse.objects.push_back(std::move(device));

    auto service = [&](const std::string& name, const platform::BluetoothUUID& uuid) {
        auto object = sdbus::createObject(*connection_, mouse.path + "/" + name);
        object->registerProperty("UUID").onInterface(kService).withGetter(
            [text = longForm(uuid)] { return text; });
        object->registerProperty("Device").onInterface(kService).withGetter(
            [path = mouse.path] { return sdbus::ObjectPath(path); });
        object->registerProperty("Primary").onInterface(kService).withGetter([] { return true; });
        return object;
    };
    auto characteristic = [&](const std::string& servicePath, const std::string& name,
                              const platform::BluetoothUUID& uuid) {
        auto object = sdbus::createObject(*connection_, servicePath + "/" + name);
        object->registerProperty("UUID")
            .onInterface(kCharacteristic)
            .withGetter([text = longForm(uuid)] { return text; });
        object->registerProperty("Service").onInterface(kCharacteristic).withGetter([servicePath] {
            return sdbus::ObjectPath(servicePath);
        });
        return object;
    };

    if (description.batteryService && !keepBattery) {
        auto battery = service("service0010", SimGattIdentifiers::batteryService);
        battery->finishRegistration();
        auto level =
            characteristic(battery->getObjectPath(), "char0011", SimGattIdentifiers::batteryLevel);
        level->registerProperty("Value").onInterface(kCharacteristic).withGetter([&mouse] {
            return std::vector<std::uint8_t>{mouse.sim->batteryLevel()};
        });
        level->registerMethod("ReadValue")
            .onInterface(kCharacteristic)
            .implementedAs([this, &mouse](const Options&) {
                record("ReadValue");
                {
                    std::lock_guard guard(mutex_);
                    if (!mouse.connected) throw failed("Not connected");
                }
                if (mouse.sim->faults().batteryReadError) throw failed("Read not permitted");
                return std::vector<std::uint8_t>{mouse.sim->batteryLevel()};
            });
        level->finishRegistration();
        mouse.objects.push_back(std::move(battery));
        mouse.objects.push_back(std::move(level));
    }
    if (description.vendorService) {
        auto vendor = service("service0020", SimGattIdentifiers::vendorService);
        vendor->finishRegistration();
        auto write =
            characteristic(vendor->getObjectPath(), "char0021", SimGattIdentifiers::vendorWrite);
        write->registerMethod("WriteValue")
            .onInterface(kCharacteristic)
            .implementedAs([this, &mouse](sdbus::Result<>&& result,
                                          const std::vector<std::uint8_t>& value, const Options&) {
                record("WriteValue");
                {
                    std::lock_guard guard(mutex_);
                    writes_.push_back(value);
                }
                const SimBluetoothFaults faults = mouse.sim->faults();
                if (faults.writeError) return result.returnError(failed("Write failed"));
                const auto reply = mouse.sim->receiveVendorChunk(value);
                if (reply && reply->disconnect) {
                    setConnected(mouse, false);
                    return result.returnError(failed("Not connected"));
                }
                // The acknowledgement goes out first, then the reply's notifications.
                result.returnResults();
                if (reply && !faults.silentReplies) sendNotifications(mouse, reply->frames);
            });
        write->finishRegistration();
        auto notify =
            characteristic(vendor->getObjectPath(), "char0022", SimGattIdentifiers::vendorNotify);
        notify->registerProperty("Value").onInterface(kCharacteristic).withGetter([this, &mouse] {
            std::lock_guard guard(mutex_);
            return mouse.notifyValue;
        });
        notify->registerProperty("Notifying")
            .onInterface(kCharacteristic)
            .withGetter([this, &mouse] {
                std::lock_guard guard(mutex_);
                return mouse.notifying;
            });
        notify->registerMethod("StartNotify")
            .onInterface(kCharacteristic)
            .implementedAs([this, &mouse] {
                record("StartNotify");
                if (mouse.sim->faults().notifyEnableError) throw failed("Notify failed");
                {
                    std::lock_guard guard(mutex_);
                    if (mouse.notifying) throw sdbus::Error("org.bluez.Error.InProgress", "");
                    mouse.notifying = true;
                }
                mouse.notify->emitPropertiesChangedSignal(kCharacteristic, {"Notifying"});
            });
        notify->registerMethod("StopNotify")
            .onInterface(kCharacteristic)
            .implementedAs([this, &mouse] {
                record("StopNotify");
                std::lock_guard guard(mutex_);
                mouse.notifying = false;
            });
        notify->finishRegistration();
        mouse.notify = notify.get();
        mouse.objects.push_back(std::move(vendor));
        mouse.objects.push_back(std::move(write));
        mouse.objects.push_back(std::move(notify));
    }
}

void FakeBluez::setConnected(Mouse& mouse, bool connected) {
    {
        std::lock_guard guard(mutex_);
        mouse.connected = connected;
        mouse.servicesResolved = connected;
        if (!connected) mouse.notifying = false;
    }
    // BlueZ reports the link first and the resolved services after it.
    mouse.device->emitPropertiesChangedSignal(kDevice, {"Connected"});
    mouse.device->emitPropertiesChangedSignal(kDevice, {"ServicesResolved"});
}

void FakeBluez::sendNotifications(Mouse& mouse, const std::vector<platform::Bytes>& frames) {
    for (const auto& frame : frames) {
        {
            std::lock_guard guard(mutex_);
            if (!mouse.notifying || !mouse.connected) return;
            mouse.notifyValue = frame;
        }
        mouse.notify->emitPropertiesChangedSignal(kCharacteristic, {"Value"});
    }
}

bool FakeBluez::waitUntilDiscovering(bool running, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return discoveryChanged_.wait_for(lock, timeout, [&] { return discovering_ == running; });
}

std::vector<std::string> FakeBluez::calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
}

std::size_t FakeBluez::count(const std::string& method) const {
    const auto all = calls();
    return std::size_t(std::count(all.begin(), all.end(), method));
}

std::vector<platform::Bytes> FakeBluez::writes() const {
    std::lock_guard guard(mutex_);
    return writes_;
}

std::vector<std::string> FakeBluez::filterUUIDs() const {
    std::lock_guard guard(mutex_);
    return filterUUIDs_;
}

std::string FakeBluez::filterTransport() const {
    std::lock_guard guard(mutex_);
    return filterTransport_;
}

}  // namespace clikora::test
