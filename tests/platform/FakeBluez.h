#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/SimBluetoothWorld.h"

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace clikora::test {

// BlueZ as a client sees it on the bus, served by the test itself under the name "org.bluez":
// an object manager at "/", one adapter, and mice with their GATT services. A mouse's content
// (battery level, vendor replies, faults) comes from a simulated Bluetooth mouse. Method calls
// are answered on the fake's own bus thread.
class FakeBluez {
public:
    static constexpr const char* adapterPath = "/org/bluez/hci0";

    // With `listsObjects` false the name is taken but the object listing fails until
    // startListing(), as with a BlueZ that answers its first listing late.
    explicit FakeBluez(const std::string& busAddress, bool listsObjects = true);
    void startListing();
    ~FakeBluez();
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;

    bool isServing() const { return connection_ != nullptr; }

    void addAdapter(bool powered);
    // Announces the change as BlueZ does, with PropertiesChanged; powering off also ends every
    // connection.
    void setPowered(bool powered);

    // A mouse known to the adapter at `address` ("AA:BB:CC:DD:EE:01"). `announce` sends
    // InterfacesAdded for its objects, as when a scan finds a new device.
    void addMouse(std::shared_ptr<platform::sim::SimBluetoothMouse> mouse,
                  const std::string& address, bool connected, bool announce = false);
    // `count` objects under the adapter whose paths sort before any device's, with an interface
    // that is none of those a central reads.
    void addForeignObjects(std::size_t count);
    // `count` remembered, disconnected devices with nothing but their Device1 interface.
    void addRememberedDevices(std::size_t count);

    // Mice added from now on have their battery service kept by BlueZ, as BlueZ 5.48 and later
    // do: no GATT service for it, the level as the device's Battery1 interface instead.
    void keepBatteryServices() { keepBatteryServices_ = true; }

    // Waits up to `timeout` for a discovery session to be running, or not; true when it came.
    bool waitUntilDiscovering(bool running, std::chrono::milliseconds timeout);

    // Methods called, by name, in order ("Connect", "ReadValue", "StartDiscovery", ...).
    std::vector<std::string> calls() const;
    std::size_t count(const std::string& method) const;
    // Values written to vendor request characteristics, in order.
    std::vector<platform::Bytes> writes() const;
    // The filter of the last SetDiscoveryFilter: its UUIDs and transport.
    std::vector<std::string> filterUUIDs() const;
    std::string filterTransport() const;

private:
    struct Mouse;

    void record(const std::string& method);
    void addDeviceObjects(Mouse& mouse);
    void setConnected(Mouse& mouse, bool connected);
    void sendNotifications(Mouse& mouse, const std::vector<platform::Bytes>& frames);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> adapter_;
    std::vector<std::unique_ptr<Mouse>> mice_;
    std::vector<std::unique_ptr<sdbus::IObject>> others_;

    mutable std::mutex mutex_;
    std::condition_variable discoveryChanged_;
    bool powered_ = false;
    bool keepBatteryServices_ = false;
    bool discovering_ = false;
    std::vector<std::string> calls_;
    std::vector<platform::Bytes> writes_;
    std::vector<std::string> filterUUIDs_;
    std::string filterTransport_;
};

}  // namespace clikora::test
