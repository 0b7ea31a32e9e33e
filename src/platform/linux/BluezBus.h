#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/PropertyValue.h"

namespace clikora::platform::linux {

// A property value as it came over the bus, reduced to the kinds BlueZ uses for what we read.
// Every integer type becomes a 64-bit integer; values of other types arrive as monostate.
using BusValue =
    std::variant<std::monostate, bool, std::int64_t, std::string, Bytes, std::vector<std::string>>;
// One interface's properties, by name.
using BusProperties = std::map<std::string, BusValue>;
// An object's interfaces, by name.
using BusInterfaces = std::map<std::string, BusProperties>;
// Objects by path, as the object manager lists them.
using BusObjects = std::map<std::string, BusInterfaces>;

struct BusError {
    std::string name;
    std::string message;
};

// What the bus reports without being asked. Called on the bus's own thread, one at a time and
// in the order the bus delivered them.
class BluezBusListener {
public:
    virtual ~BluezBusListener() = default;
    virtual void interfacesAdded(const std::string& path, const BusInterfaces& interfaces) = 0;
    virtual void interfacesRemoved(const std::string& path,
                                   const std::vector<std::string>& interfaces) = 0;
    virtual void propertiesChanged(const std::string& path, const std::string& interface,
                                   const BusProperties& changed) = 0;
    // BlueZ's service started or went away; its objects are to be listed afresh.
    virtual void serviceChanged(bool present) = 0;
};

// The D-Bus calls of the BlueZ backend: BlueZ's object manager and its adapter, device and GATT
// methods. Calls may be made from any thread and never block; each answer arrives once, on the
// bus's thread, or on the caller's own stack when the call could not even be sent.
class BluezBus {
public:
    using Done = std::function<void(const std::optional<BusError>&)>;
    using ValueDone = std::function<void(std::optional<Bytes>, const std::optional<BusError>&)>;
    using ObjectsDone =
        std::function<void(std::optional<BusObjects>, const std::optional<BusError>&)>;

    // No callback runs once the destructor has returned.
    virtual ~BluezBus() = default;

    // Subscribes `listener` to BlueZ's signals and starts delivering. Called once, before any
    // other call; the listener must outlive the bus.
    virtual void listen(BluezBusListener& listener) = 0;

    virtual void managedObjects(ObjectsDone done) = 0;
    // Adapter1.SetDiscoveryFilter with these service UUIDs over LE, then StartDiscovery.
    virtual void startDiscovery(const std::string& adapter, const std::vector<std::string>& uuids,
                                Done done) = 0;
    virtual void stopDiscovery(const std::string& adapter, Done done) = 0;
    virtual void connectDevice(const std::string& device, Done done) = 0;
    virtual void readValue(const std::string& characteristic, ValueDone done) = 0;
    // A write with response.
    virtual void writeValue(const std::string& characteristic, const Bytes& value, Done done) = 0;
    virtual void startNotify(const std::string& characteristic, Done done) = 0;
    virtual void stopNotify(const std::string& characteristic, Done done) = 0;
};

// The system bus, or none when there is no system bus to connect to.
std::unique_ptr<BluezBus> openSystemBluezBus();
// A bus at a D-Bus address ("unix:path=..."), or none when it cannot be reached.
std::unique_ptr<BluezBus> openBluezBus(const std::string& address);

}  // namespace clikora::platform::linux
