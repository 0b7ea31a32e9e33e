#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BluetoothUUID.h"
#include "platform/linux/BluezBus.h"
#include "support/Uuid.h"

namespace clikora::platform::linux {

// The interfaces of BlueZ's objects that the tree reads.
namespace bluezInterface {
inline constexpr std::string_view adapter = "org.bluez.Adapter1";
inline constexpr std::string_view device = "org.bluez.Device1";
inline constexpr std::string_view service = "org.bluez.GattService1";
inline constexpr std::string_view characteristic = "org.bluez.GattCharacteristic1";
inline constexpr std::string_view battery = "org.bluez.Battery1";
}  // namespace bluezInterface

struct BluezAdapter {
    bool powered = false;
};

struct BluezDevice {
    std::string adapter;
    Uuid identifier;
    std::optional<std::string> name;
    bool connected = false;
    bool servicesResolved = false;
    std::vector<BluetoothUUID> uuids;
    // BlueZ's own reading of the standard battery level (its Battery1 interface), for devices
    // whose battery service BlueZ keeps to itself instead of exporting it.
    std::optional<std::uint8_t> batteryPercentage;
};

struct BluezGattService {
    std::string device;
    BluetoothUUID uuid;
};

struct BluezGattCharacteristic {
    std::string service;
    BluetoothUUID uuid;
};

// What the backend knows of BlueZ's objects: adapters, devices, GATT services and
// characteristics, each with the few properties it reads. Everything comes from another
// process, so each value is checked for its type and size; a value that fails keeps the one
// known before, and an object without what identifies it (a device's address, a GATT object's
// UUID) is not kept.
class BluezObjectTree {
public:
    static constexpr std::size_t maxObjects = 4096;
    static constexpr std::size_t maxPathLength = 1024;
    // A device name is at most 248 bytes over the air.
    static constexpr std::size_t maxNameLength = 248;
    static constexpr std::size_t maxServiceUUIDs = 64;
    // The longest attribute value the protocol allows.
    static constexpr std::size_t maxValueLength = 512;

    void reset(const BusObjects& objects);
    void clear();
    void add(const std::string& path, const BusInterfaces& interfaces);
    void remove(const std::string& path, const std::vector<std::string>& interfaces);
    void change(const std::string& path, const std::string& interface,
                const BusProperties& changed);

    // The adapter in use: the first by path.
    std::optional<std::string> adapterPath() const;
    const BluezAdapter* adapter() const;
    const std::map<std::string, BluezDevice>& devices() const { return devices_; }
    const BluezDevice* device(const std::string& path) const;
    const BluezGattService* service(const std::string& path) const;
    const BluezGattCharacteristic* characteristic(const std::string& path) const;
    // Paths of a device's services, and of a service's characteristics, in path order.
    std::vector<std::string> servicesOf(const std::string& device) const;
    std::vector<std::string> characteristicsOf(const std::string& service) const;

    // The identifier a device's address stands for: the same address always gives the same one.
    static std::optional<Uuid> identifierOfAddress(std::string_view address);
    // A characteristic's new value in a change of its properties, when it holds one.
    static std::optional<Bytes> changedValue(const BusProperties& changed);

private:
    std::size_t size() const;
    void update(BluezAdapter& adapter, const BusProperties& properties);
    void update(BluezDevice& device, const BusProperties& properties);
    void update(BluezGattService& service, const BusProperties& properties);
    void update(BluezGattCharacteristic& characteristic, const BusProperties& properties);

    std::map<std::string, BluezAdapter> adapters_;
    std::map<std::string, BluezDevice> devices_;
    std::map<std::string, BluezGattService> services_;
    std::map<std::string, BluezGattCharacteristic> characteristics_;
};

// Gathers a listing of BlueZ's objects as it is read, one object at a time, so that no more
// than the tree's bound is ever held: of each object only the interfaces the tree reads, and of
// the objects those that matter for a mouse first (adapters, then connected devices, then GATT
// services and characteristics, then the devices BlueZ only remembers). An object with none of
// those interfaces is passed over and takes no room, so no number of others hides a mouse.
class BluezListing {
public:
    explicit BluezListing(std::size_t limit = BluezObjectTree::maxObjects) : limit_(limit) {}

    // Whether any interface of this name is one the tree reads.
    static bool isRead(std::string_view interface);
    // `interfaces` holds only interfaces that are read (see isRead).
    void offer(std::string path, BusInterfaces interfaces);
    std::size_t size() const { return count_; }
    BusObjects take();

private:
    static constexpr std::size_t kRanks = 4;
    std::size_t limit_;
    std::size_t count_ = 0;
    std::array<BusObjects, kRanks> ranked_;
};

}  // namespace clikora::platform::linux
