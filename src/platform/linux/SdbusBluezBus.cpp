// The real side of the BlueZ seam: sdbus-c++ on one connection with its own event-loop thread.
// Only asynchronous calls are made, so no caller ever waits on the bus.
#include <sdbus-c++/sdbus-c++.h>

#include <mutex>

#include "platform/linux/BluezBus.h"
#include "platform/linux/BluezObjectTree.h"

namespace clikora::platform::linux {

namespace {

constexpr const char* kService = "org.bluez";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";
// Connecting over the air can take a while; BlueZ gives up on its own well within this.
constexpr std::uint64_t kCallTimeoutMicroseconds = 30'000'000;

using VariantMap = std::map<std::string, sdbus::Variant>;

template <class T>
BusValue as(const sdbus::Variant& variant) {
    return variant.get<T>();
}

BusValue integer(std::int64_t value) {
    return value;
}

// Keeps the kinds BlueZ uses for the properties we read; anything else is left out as
// monostate, so that a value of an unexpected type is never mistaken for another.
BusValue convert(const sdbus::Variant& variant) {
    const std::string type = variant.peekValueType();
    if (type == "b") return as<bool>(variant);
    if (type == "y") return integer(variant.get<std::uint8_t>());
    if (type == "n") return integer(variant.get<std::int16_t>());
    if (type == "q") return integer(variant.get<std::uint16_t>());
    if (type == "i") return integer(variant.get<std::int32_t>());
    if (type == "u") return integer(variant.get<std::uint32_t>());
    if (type == "x") return integer(variant.get<std::int64_t>());
    if (type == "s") return as<std::string>(variant);
    if (type == "o") return std::string(variant.get<sdbus::ObjectPath>());
    if (type == "ay") return as<std::vector<std::uint8_t>>(variant);
    if (type == "as") return as<std::vector<std::string>>(variant);
    if (type == "ao") {
        std::vector<std::string> paths;
        for (const auto& path : variant.get<std::vector<sdbus::ObjectPath>>())
            paths.push_back(path);
        return paths;
    }
    return std::monostate{};
}

BusProperties convert(const VariantMap& properties) {
    BusProperties converted;
    for (const auto& [name, value] : properties) converted.emplace(name, convert(value));
    return converted;
}

BusInterfaces convert(const std::map<std::string, VariantMap>& interfaces) {
    BusInterfaces converted;
    for (const auto& [name, properties] : interfaces) converted.emplace(name, convert(properties));
    return converted;
}

BusError errorOf(const sdbus::Error& error) {
    return BusError{error.getName(), error.getMessage()};
}

class SdbusBluezBus final : public BluezBus {
public:
    explicit SdbusBluezBus(std::unique_ptr<sdbus::IConnection> connection)
        : connection_(std::move(connection)) {}

    ~SdbusBluezBus() override {
        // The loop's thread is joined here, so no handler runs after this line.
        connection_->leaveEventLoop();
        matches_.clear();
        proxies_.clear();
    }

    void listen(BluezBusListener& listener) override {
        const std::string bluez = std::string("type='signal',sender='") + kService + "',";
        match(bluez + "interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
              [&listener](sdbus::Message& message) {
                  sdbus::ObjectPath path;
                  std::map<std::string, VariantMap> interfaces;
                  message >> path >> interfaces;
                  listener.interfacesAdded(path, convert(interfaces));
              });
        match(bluez + "interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'",
              [&listener](sdbus::Message& message) {
                  sdbus::ObjectPath path;
                  std::vector<std::string> interfaces;
                  message >> path >> interfaces;
                  listener.interfacesRemoved(path, interfaces);
              });
        match(bluez +
                  "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                  "path_namespace='/org/bluez'",
              [&listener](sdbus::Message& message) {
                  std::string interface;
                  VariantMap changed;
                  message >> interface >> changed;
                  listener.propertiesChanged(message.getPath(), interface, convert(changed));
              });
        match(
            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
            "member='NameOwnerChanged',arg0='org.bluez'",
            [&listener](sdbus::Message& message) {
                std::string name, oldOwner, newOwner;
                message >> name >> oldOwner >> newOwner;
                if (name == kService) listener.serviceChanged(!newOwner.empty());
            });
        connection_->enterEventLoopAsync();
    }

    void managedObjects(ObjectsDone done) override {
        call("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {},
             [done](sdbus::MethodReply* reply, const std::optional<BusError>& error) {
                 if (!reply) return done(std::nullopt, error);
                 // Read one object at a time and kept within the tree's bound as it is read:
                 // a listing of thousands of objects never stands in memory whole.
                 BluezListing listing;
                 const std::string entry = "oa{sa{sv}}";
                 if (!reply->enterContainer("{" + entry + "}")) {
                     throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs",
                                        "the listing is not an object map");
                 }
                 while (reply->enterDictEntry(entry)) {
                     sdbus::ObjectPath path;
                     std::map<std::string, VariantMap> interfaces;
                     *reply >> path >> interfaces;
                     reply->exitDictEntry();
                     BusInterfaces read;
                     for (const auto& [name, properties] : interfaces) {
                         if (BluezListing::isRead(name)) read.emplace(name, convert(properties));
                     }
                     if (!read.empty()) listing.offer(std::move(path), std::move(read));
                 }
                 reply->clearFlags();
                 reply->exitContainer();
                 done(listing.take(), std::nullopt);
             });
    }

    void startDiscovery(const std::string& adapter, const std::vector<std::string>& uuids,
                        Done done) override {
        const VariantMap filter{{"UUIDs", sdbus::Variant(uuids)},
                                {"Transport", sdbus::Variant(std::string("le"))}};
        call(
            adapter, kAdapter, "SetDiscoveryFilter",
            [filter](sdbus::MethodCall& message) { message << filter; },
            [this, adapter, done](sdbus::MethodReply* reply, const std::optional<BusError>& error) {
                if (!reply) return done(error);
                call(adapter, kAdapter, "StartDiscovery", {}, simply(done));
            });
    }

    void stopDiscovery(const std::string& adapter, Done done) override {
        call(adapter, kAdapter, "StopDiscovery", {}, simply(std::move(done)));
    }

    void connectDevice(const std::string& device, Done done) override {
        call(device, kDevice, "Connect", {}, simply(std::move(done)));
    }

    void readValue(const std::string& characteristic, ValueDone done) override {
        call(
            characteristic, kCharacteristic, "ReadValue",
            [](sdbus::MethodCall& message) { message << VariantMap{}; },
            [done](sdbus::MethodReply* reply, const std::optional<BusError>& error) {
                if (!reply) return done(std::nullopt, error);
                std::vector<std::uint8_t> value;
                *reply >> value;
                done(std::move(value), std::nullopt);
            });
    }

    void writeValue(const std::string& characteristic, const Bytes& value, Done done) override {
        call(
            characteristic, kCharacteristic, "WriteValue",
            [value](sdbus::MethodCall& message) {
                message << value << VariantMap{{"type", sdbus::Variant(std::string("request"))}};
            },
            simply(std::move(done)));
    }

    void startNotify(const std::string& characteristic, Done done) override {
        call(characteristic, kCharacteristic, "StartNotify", {}, simply(std::move(done)));
    }

    void stopNotify(const std::string& characteristic, Done done) override {
        call(characteristic, kCharacteristic, "StopNotify", {}, simply(std::move(done)));
    }

private:
    using Arguments = std::function<void(sdbus::MethodCall&)>;
    // The reply, or none with the error; a reply that does not read as expected is an error.
    using Reply = std::function<void(sdbus::MethodReply*, const std::optional<BusError>&)>;

    static Reply simply(Done done) {
        return [done = std::move(done)](sdbus::MethodReply*, const std::optional<BusError>& error) {
            done(error);
        };
    }

    void match(const std::string& rule, std::function<void(sdbus::Message&)> handler) {
        matches_.push_back(connection_->addMatch(rule, [handler](sdbus::Message& message) {
            // A signal whose arguments do not have BlueZ's types is not BlueZ's: it is dropped.
            try {
                handler(message);
            } catch (const sdbus::Error&) {
            }
        }));
    }

    sdbus::IProxy& proxy(const std::string& path) {
        std::lock_guard guard(mutex_);
        auto& slot = proxies_[path];
        if (!slot) slot = sdbus::createProxy(*connection_, kService, path);
        return *slot;
    }

    void call(const std::string& path, const std::string& interface, const std::string& method,
              const Arguments& arguments, Reply reply) {
        try {
            auto& target = proxy(path);
            auto message = target.createMethodCall(interface, method);
            if (arguments) arguments(message);
            // The handle is only for cancelling, which no caller does: it is let go of at once, and
            // the library frees the call's state on its own thread after the reply.
            target.callMethod(
                message,
                [reply](sdbus::MethodReply& answer, const sdbus::Error* error) {
                    if (error) return reply(nullptr, errorOf(*error));
                    try {
                        reply(&answer, std::nullopt);
                    } catch (const sdbus::Error& unreadable) {
                        reply(nullptr, errorOf(unreadable));
                    }
                },
                kCallTimeoutMicroseconds);
        } catch (const sdbus::Error& error) {
            reply(nullptr, errorOf(error));
        }
    }

    std::unique_ptr<sdbus::IConnection> connection_;
    std::vector<sdbus::Slot> matches_;
    std::mutex mutex_;
    // One proxy per object called, kept so that its calls in flight stay alive.
    std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
};

}  // namespace

std::unique_ptr<BluezBus> openSystemBluezBus() {
    try {
        return std::make_unique<SdbusBluezBus>(sdbus::createSystemBusConnection());
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

std::unique_ptr<BluezBus> openBluezBus(const std::string& address) {
    try {
        return std::make_unique<SdbusBluezBus>(
            sdbus::createSessionBusConnectionWithAddress(address));
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

}  // namespace clikora::platform::linux
