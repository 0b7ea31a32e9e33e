#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BluetoothUUID.h"
#include "platform/PropertyValue.h"
#include "support/Uuid.h"

namespace clikora::platform {

class SerialQueue;

// The radio's state as a central sees it; raw values are the platform's own.
enum class BluetoothManagerState : int {
    unknown = 0,
    resetting = 1,
    unsupported = 2,
    unauthorized = 3,
    poweredOff = 4,
    poweredOn = 5,
};

// A peripheral's connection to this central.
enum class BluetoothPeripheralState : int {
    disconnected = 0,
    connecting = 1,
    connected = 2,
    disconnecting = 3,
};

// Why a Bluetooth request failed; the text is for logs only.
struct BluetoothError {
    std::string description;
    bool operator==(const BluetoothError&) const = default;
};

// A characteristic as one central knows it. Objects are owned by the central's peripherals and
// keep their identity for as long as the service they belong to is known; their state changes
// only on the central's queue, just before the callback that reports the change.
class BluetoothCharacteristic {
public:
    virtual ~BluetoothCharacteristic() = default;
    virtual BluetoothUUID uuid() const = 0;
    // Whether this central receives its notifications.
    virtual bool isNotifying() const = 0;
};
using BluetoothCharacteristicRef = std::shared_ptr<BluetoothCharacteristic>;

class BluetoothService {
public:
    virtual ~BluetoothService() = default;
    virtual BluetoothUUID uuid() const = 0;
    // None until characteristics of this service were discovered.
    virtual std::optional<std::vector<BluetoothCharacteristicRef>> characteristics() const = 0;
};
using BluetoothServiceRef = std::shared_ptr<BluetoothService>;

class BluetoothPeripheral;
using BluetoothPeripheralRef = std::shared_ptr<BluetoothPeripheral>;

// What a peripheral reports back; every call arrives on the queue of the central that handed
// the peripheral out.
class BluetoothPeripheralDelegate {
public:
    virtual ~BluetoothPeripheralDelegate() = default;
    virtual void peripheralDidDiscoverServices(const BluetoothPeripheralRef& peripheral,
                                               const std::optional<BluetoothError>& error) = 0;
    virtual void peripheralDidDiscoverCharacteristics(
        const BluetoothPeripheralRef& peripheral, const BluetoothServiceRef& service,
        const std::optional<BluetoothError>& error) = 0;
    // The peripheral changed its GATT database; these services are gone or changed.
    virtual void peripheralDidModifyServices(
        const BluetoothPeripheralRef& peripheral,
        const std::vector<BluetoothServiceRef>& invalidated) = 0;
    // A read answered or a notification arrived; `value` is what came, if anything.
    virtual void peripheralDidUpdateValue(const BluetoothPeripheralRef& peripheral,
                                          const BluetoothCharacteristicRef& characteristic,
                                          const std::optional<Bytes>& value,
                                          const std::optional<BluetoothError>& error) = 0;
    virtual void peripheralDidUpdateNotificationState(
        const BluetoothPeripheralRef& peripheral, const BluetoothCharacteristicRef& characteristic,
        const std::optional<BluetoothError>& error) = 0;
    // A write with response was acknowledged, or failed.
    virtual void peripheralDidWriteValue(const BluetoothPeripheralRef& peripheral,
                                         const BluetoothCharacteristicRef& characteristic,
                                         const std::optional<BluetoothError>& error) = 0;
};

// A remote device as one central knows it. The central hands out one object per device and
// keeps it while it knows the device; a new object for the same identifier means the device
// was forgotten in between. Calls are made on the central's queue and answer through the
// delegate on that queue.
class BluetoothPeripheral {
public:
    virtual ~BluetoothPeripheral() = default;

    // Stable for the device on this system.
    virtual Uuid identifier() const = 0;
    // Advertised or cached name, if any.
    virtual std::optional<std::string> name() const = 0;
    virtual BluetoothPeripheralState state() const = 0;
    // None until services were discovered.
    virtual std::optional<std::vector<BluetoothServiceRef>> services() const = 0;

    // The delegate must stay alive until it is replaced or the central is gone.
    virtual void setDelegate(BluetoothPeripheralDelegate* delegate) = 0;
    virtual void discoverServices(const std::vector<BluetoothUUID>& services) = 0;
    virtual void discoverCharacteristics(const std::vector<BluetoothUUID>& characteristics,
                                         const BluetoothServiceRef& service) = 0;
    virtual void readValue(const BluetoothCharacteristicRef& characteristic) = 0;
    virtual void setNotifyValue(bool enabled, const BluetoothCharacteristicRef& characteristic) = 0;
    // A write with response: the acknowledgement arrives as peripheralDidWriteValue.
    virtual void writeValue(const Bytes& value,
                            const BluetoothCharacteristicRef& characteristic) = 0;
};

class BluetoothCentralManager;

// What a central reports back, on its queue.
class BluetoothCentralManagerDelegate {
public:
    virtual ~BluetoothCentralManagerDelegate() = default;
    // Also the first report after the central was made.
    virtual void centralManagerDidUpdateState(BluetoothCentralManager& central) = 0;
    virtual void centralManagerDidDiscover(BluetoothCentralManager& central,
                                           const BluetoothPeripheralRef& peripheral,
                                           std::int64_t rssi) = 0;
    virtual void centralManagerDidConnect(BluetoothCentralManager& central,
                                          const BluetoothPeripheralRef& peripheral) = 0;
    virtual void centralManagerDidFailToConnect(BluetoothCentralManager& central,
                                                const BluetoothPeripheralRef& peripheral,
                                                const std::optional<BluetoothError>& error) = 0;
    virtual void centralManagerDidDisconnect(BluetoothCentralManager& central,
                                             const BluetoothPeripheralRef& peripheral,
                                             const std::optional<BluetoothError>& error) = 0;
};

// The central role of a Bluetooth LE stack. Every call is made on the queue the central was
// made with; every delegate call arrives there. It is destroyed on that queue too, after which
// no delegate call starts.
class BluetoothCentralManager {
public:
    virtual ~BluetoothCentralManager() = default;

    virtual BluetoothManagerState state() const = 0;
    // Devices the system knows under these identifiers, connected or not.
    virtual std::vector<BluetoothPeripheralRef> retrievePeripherals(
        const std::vector<Uuid>& identifiers) = 0;
    // Devices connected to the system that offer one of these services.
    virtual std::vector<BluetoothPeripheralRef> retrieveConnectedPeripherals(
        const std::vector<BluetoothUUID>& services) = 0;
    // Reports advertising devices offering one of these services until stopScan.
    virtual void scanForPeripherals(const std::vector<BluetoothUUID>& services) = 0;
    virtual void stopScan() = 0;
    virtual bool isScanning() const = 0;
    virtual void connect(const BluetoothPeripheralRef& peripheral) = 0;
};

// Makes centrals: the simulated world, or a system stack (BlueZ over D-Bus on Linux).
class BluetoothStack {
public:
    virtual ~BluetoothStack() = default;
    // The delegate and the queue must outlive the central.
    virtual std::unique_ptr<BluetoothCentralManager> makeCentralManager(
        BluetoothCentralManagerDelegate& delegate, SerialQueue& queue) = 0;
};

}  // namespace clikora::platform
