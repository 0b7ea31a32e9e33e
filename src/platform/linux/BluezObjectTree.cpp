#include "platform/linux/BluezObjectTree.h"

#include <algorithm>
#include <array>

namespace clikora::platform::linux {

namespace {

void updateBattery(BluezDevice& device, const BusProperties& properties);

template <class T>
const T* find(const BusProperties& properties, const std::string& name) {
    auto it = properties.find(name);
    return it == properties.end() ? nullptr : std::get_if<T>(&it->second);
}

const BusProperties* interfaceOf(const BusInterfaces& interfaces, std::string_view name) {
    auto it = interfaces.find(std::string(name));
    return it == interfaces.end() ? nullptr : &it->second;
}

std::optional<BluetoothUUID> uuidIn(const BusProperties& properties) {
    const auto* text = find<std::string>(properties, "UUID");
    return text ? BluetoothUUID::parse(*text) : std::nullopt;
}

const std::string* pathIn(const BusProperties& properties, const std::string& name) {
    const auto* path = find<std::string>(properties, name);
    return path && path->size() <= BluezObjectTree::maxPathLength ? path : nullptr;
}

bool hexDigit(char c, std::uint8_t& value) {
    if (c >= '0' && c <= '9')
        value = std::uint8_t(c - '0');
    else if (c >= 'a' && c <= 'f')
        value = std::uint8_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        value = std::uint8_t(c - 'A' + 10);
    else
        return false;
    return true;
}

template <class Map>
std::vector<std::string> pathsWhere(const Map& map, const std::string& parent,
                                    std::string Map::mapped_type::*field) {
    std::vector<std::string> paths;
    for (const auto& [path, record] : map) {
        if (record.*field == parent) paths.push_back(path);
    }
    return paths;
}

}  // namespace

std::optional<Uuid> BluezObjectTree::identifierOfAddress(std::string_view address) {
    // "AA:BB:CC:DD:EE:FF": six bytes, the last ten bytes of a fixed identifier.
    if (address.size() != 17) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{0xB1, 0x0E, 0x2C, 0x1A, 0x00, 0x00, 0x80, 0x00,
                                       0x80, 0x00, 0,    0,    0,    0,    0,    0};
    for (std::size_t i = 0; i < 6; ++i) {
        std::uint8_t high, low;
        if (!hexDigit(address[i * 3], high) || !hexDigit(address[i * 3 + 1], low)) {
            return std::nullopt;
        }
        if (i < 5 && address[i * 3 + 2] != ':') return std::nullopt;
        bytes[10 + i] = std::uint8_t(high << 4 | low);
    }
    return Uuid(bytes);
}

std::optional<Bytes> BluezObjectTree::changedValue(const BusProperties& changed) {
    const auto* value = find<Bytes>(changed, "Value");
    if (!value || value->size() > maxValueLength) return std::nullopt;
    return *value;
}

void BluezObjectTree::reset(const BusObjects& objects) {
    clear();
    for (const auto& [path, interfaces] : objects) add(path, interfaces);
}

void BluezObjectTree::clear() {
    adapters_.clear();
    devices_.clear();
    services_.clear();
    characteristics_.clear();
}

std::size_t BluezObjectTree::size() const {
    return adapters_.size() + devices_.size() + services_.size() + characteristics_.size();
}

void BluezObjectTree::add(const std::string& path, const BusInterfaces& interfaces) {
    if (path.size() > maxPathLength) return;
    // A known object takes the new values; a new one is kept when `make` finds what identifies
    // it and there is room for one object more.
    auto merge = [&](auto& map, std::string_view interface, auto make) {
        const auto* properties = interfaceOf(interfaces, interface);
        if (!properties) return;
        if (auto known = map.find(path); known != map.end()) {
            update(known->second, *properties);
        } else if (size() < maxObjects) {
            if (auto record = make(*properties)) {
                update(*record, *properties);
                map.emplace(path, std::move(*record));
            }
        }
    };
    merge(adapters_, bluezInterface::adapter,
          [](const BusProperties&) { return std::optional(BluezAdapter{}); });
    merge(devices_, bluezInterface::device,
          [](const BusProperties& properties) -> std::optional<BluezDevice> {
              const auto* address = find<std::string>(properties, "Address");
              const auto identifier = address ? identifierOfAddress(*address) : std::nullopt;
              if (!identifier) return std::nullopt;
              BluezDevice device;
              device.identifier = *identifier;
              return device;
          });
    merge(services_, bluezInterface::service,
          [](const BusProperties& properties) -> std::optional<BluezGattService> {
              const auto uuid = uuidIn(properties);
              if (!uuid) return std::nullopt;
              return BluezGattService{{}, *uuid};
          });
    if (const auto* battery = interfaceOf(interfaces, bluezInterface::battery)) {
        if (auto known = devices_.find(path); known != devices_.end()) {
            updateBattery(known->second, *battery);
        }
    }
    merge(characteristics_, bluezInterface::characteristic,
          [](const BusProperties& properties) -> std::optional<BluezGattCharacteristic> {
              const auto uuid = uuidIn(properties);
              if (!uuid) return std::nullopt;
              return BluezGattCharacteristic{{}, *uuid};
          });
}

void BluezObjectTree::remove(const std::string& path, const std::vector<std::string>& interfaces) {
    auto has = [&](std::string_view name) {
        return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end();
    };
    if (has(bluezInterface::adapter)) adapters_.erase(path);
    if (has(bluezInterface::device)) devices_.erase(path);
    if (has(bluezInterface::battery)) {
        if (auto known = devices_.find(path); known != devices_.end()) {
            known->second.batteryPercentage.reset();
        }
    }
    if (has(bluezInterface::service)) services_.erase(path);
    if (has(bluezInterface::characteristic)) characteristics_.erase(path);
}

void BluezObjectTree::change(const std::string& path, const std::string& interface,
                             const BusProperties& changed) {
    if (interface == bluezInterface::adapter) {
        if (auto it = adapters_.find(path); it != adapters_.end()) update(it->second, changed);
    } else if (interface == bluezInterface::device) {
        if (auto it = devices_.find(path); it != devices_.end()) update(it->second, changed);
    } else if (interface == bluezInterface::battery) {
        if (auto it = devices_.find(path); it != devices_.end()) updateBattery(it->second, changed);
    } else if (interface == bluezInterface::service) {
        if (auto it = services_.find(path); it != services_.end()) update(it->second, changed);
    } else if (interface == bluezInterface::characteristic) {
        if (auto it = characteristics_.find(path); it != characteristics_.end()) {
            update(it->second, changed);
        }
    }
}

void BluezObjectTree::update(BluezAdapter& adapter, const BusProperties& properties) {
    if (const auto* powered = find<bool>(properties, "Powered")) adapter.powered = *powered;
}

void BluezObjectTree::update(BluezDevice& device, const BusProperties& properties) {
    if (const auto* adapter = pathIn(properties, "Adapter")) device.adapter = *adapter;
    if (const auto* name = find<std::string>(properties, "Name")) {
        if (name->size() <= maxNameLength) device.name = *name;
    }
    if (const auto* connected = find<bool>(properties, "Connected")) device.connected = *connected;
    if (const auto* resolved = find<bool>(properties, "ServicesResolved")) {
        device.servicesResolved = *resolved;
    }
    if (const auto* uuids = find<std::vector<std::string>>(properties, "UUIDs")) {
        device.uuids.clear();
        for (const auto& text : *uuids) {
            if (device.uuids.size() == maxServiceUUIDs) break;
            if (auto uuid = BluetoothUUID::parse(text)) device.uuids.push_back(*uuid);
        }
    }
}

namespace {

void updateBattery(BluezDevice& device, const BusProperties& properties) {
    const auto* percentage = find<std::int64_t>(properties, "Percentage");
    if (percentage && *percentage >= 0 && *percentage <= 100) {
        device.batteryPercentage = std::uint8_t(*percentage);
    }
}

}  // namespace

void BluezObjectTree::update(BluezGattService& service, const BusProperties& properties) {
    if (const auto* device = pathIn(properties, "Device")) service.device = *device;
}

void BluezObjectTree::update(BluezGattCharacteristic& characteristic,
                             const BusProperties& properties) {
    if (const auto* service = pathIn(properties, "Service")) characteristic.service = *service;
}

std::optional<std::string> BluezObjectTree::adapterPath() const {
    if (adapters_.empty()) return std::nullopt;
    return adapters_.begin()->first;
}

const BluezAdapter* BluezObjectTree::adapter() const {
    return adapters_.empty() ? nullptr : &adapters_.begin()->second;
}

const BluezDevice* BluezObjectTree::device(const std::string& path) const {
    auto it = devices_.find(path);
    return it == devices_.end() ? nullptr : &it->second;
}

const BluezGattService* BluezObjectTree::service(const std::string& path) const {
    auto it = services_.find(path);
    return it == services_.end() ? nullptr : &it->second;
}

const BluezGattCharacteristic* BluezObjectTree::characteristic(const std::string& path) const {
    auto it = characteristics_.find(path);
    return it == characteristics_.end() ? nullptr : &it->second;
}

std::vector<std::string> BluezObjectTree::servicesOf(const std::string& device) const {
    return pathsWhere(services_, device, &BluezGattService::device);
}

std::vector<std::string> BluezObjectTree::characteristicsOf(const std::string& service) const {
    return pathsWhere(characteristics_, service, &BluezGattCharacteristic::service);
}

}  // namespace clikora::platform::linux
