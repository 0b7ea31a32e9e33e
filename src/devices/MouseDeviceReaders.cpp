// How the device manager reads HID devices: property readers, the device identifier, the
// connection type, the button count and the driverless battery and DPI readings.
#include <algorithm>
#include <array>
#include <set>

#include "devices/MouseDeviceManager.h"
#include "support/Numeric.h"
#include "support/Text.h"

namespace clikora {

namespace {

// A number object (integer, double or Boolean) as an integer.
std::optional<std::int64_t> integerOf(const std::optional<platform::PropertyValue>& value) {
    if (!value) return std::nullopt;
    if (const auto* i = value->asInteger()) return *i;
    if (const auto* d = value->asDouble()) return saturatingInt64(*d);
    if (const auto* b = value->asBool()) return *b ? 1 : 0;
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> MouseDeviceManager::intProperty(const platform::HidDevice& device,
                                                            std::string_view key) {
    return integerOf(device.property(key));
}

std::optional<std::string> MouseDeviceManager::stringProperty(const platform::HidDevice& device,
                                                              std::string_view key) {
    auto value = device.property(key);
    if (!value) return std::nullopt;
    const auto* text = value->asString();
    if (!text) return std::nullopt;
    auto result = trimmed(*text);
    if (result.empty()) return std::nullopt;
    return result;
}

bool MouseDeviceManager::boolProperty(const platform::HidDevice& device, std::string_view key) {
    auto value = integerOf(device.property(key));
    return value && *value != 0;
}

std::optional<std::int64_t> MouseDeviceManager::registryIntProperty(
    const platform::HidDevice& device, std::string_view key, bool searchingChildren) {
    return integerOf(device.registryProperty(key, searchingChildren
                                                      ? platform::RegistrySearch::towardChildren
                                                      : platform::RegistrySearch::towardParents));
}

std::string MouseDeviceManager::deviceIdentifier(const platform::HidDevice& device) {
    const auto vendor = intProperty(device, "VendorID").value_or(0);
    const auto product = intProperty(device, "ProductID").value_or(0);
    const auto location = intProperty(device, "LocationID").value_or(0);
    const auto transport = stringProperty(device, "Transport").value_or("");
    const auto name = stringProperty(device, "Product").value_or(std::string(kUnknownMouseName));
    if (auto physical = stringProperty(device, "PhysicalDeviceUniqueID")) {
        return "physical|" + *physical;
    }
    if (auto serial = stringProperty(device, "SerialNumber")) {
        return "serial|" + std::to_string(vendor) + "|" + std::to_string(product) + "|" + *serial;
    }
    if (auto address = stringProperty(device, "DeviceAddress")) {
        return "address|" + *address;
    }
    return "device|" + std::to_string(vendor) + "|" + std::to_string(product) + "|" +
           std::to_string(location) + "|" + transport + "|" + name;
}

MouseConnectionType MouseDeviceManager::connectionType(
    const std::optional<std::string>& rawTransport, std::string_view productName,
    const MouseDeviceDriver* driver) {
    const auto transport = asciiLowercased(rawTransport.value_or(""));
    if (containsText(transport, "bluetooth") || containsText(transport, "ble")) {
        return MouseConnectionType::bluetooth;
    }
    if (driver) {
        if (auto reported = driver->reportedConnectionType()) return *reported;
    }
    const auto name = asciiLowercased(productName);
    for (std::string_view hint : {"receiver", "dongle", "wireless", "2.4"}) {
        if (containsText(name, hint)) return MouseConnectionType::wirelessReceiver;
    }
    if (containsText(transport, "usb")) return MouseConnectionType::usb;
    return MouseConnectionType::unknown;
}

std::int64_t MouseDeviceManager::buttonCount(const platform::HidDevice& device) {
    constexpr std::uint32_t kButtonPage = 9;
    std::set<std::uint32_t> usages;
    for (const auto& element : device.elements()) {
        if (element.usagePage == kButtonPage && element.usage > 0) usages.insert(element.usage);
    }
    return static_cast<std::int64_t>(usages.size());
}

std::optional<std::int64_t> MouseDeviceManager::batteryPercent(platform::HidDevice& device) {
    const auto inRange = [](std::optional<std::int64_t> value) {
        return value && *value >= 0 && *value <= 100;
    };
    for (std::string_view key : {"BatteryPercent", "BatteryLevel", "BatteryStrength"}) {
        const std::array<
            std::optional<std::int64_t> (*)(const platform::HidDevice&, std::string_view), 3>
            readings{
                [](const platform::HidDevice& d, std::string_view k) { return intProperty(d, k); },
                [](const platform::HidDevice& d, std::string_view k) {
                    return registryIntProperty(d, k, false);
                },
                [](const platform::HidDevice& d, std::string_view k) {
                    return registryIntProperty(d, k, true);
                },
            };
        for (auto read : readings) {
            if (auto value = read(device, key); inRange(value)) return value;
        }
    }
    constexpr std::uint32_t kGenericDeviceControlsPage = 6;
    constexpr std::uint32_t kBatteryStrengthUsage = 0x20;
    for (const auto& element : device.elements()) {
        if (element.usagePage != kGenericDeviceControlsPage ||
            element.usage != kBatteryStrengthUsage) {
            continue;
        }
        const auto value = device.elementValue(element);
        if (value.status != platform::HidStatus::success) continue;
        if (element.logicalMinimum >= element.logicalMaximum) continue;
        const double minimum = static_cast<double>(element.logicalMinimum);
        const double span = static_cast<double>(element.logicalMaximum) - minimum;
        const double percent = (static_cast<double>(value.value) - minimum) / span * 100.0;
        return std::clamp<std::int64_t>(roundedInt64(percent), 0, 100);
    }
    return std::nullopt;
}

std::optional<std::int64_t> MouseDeviceManager::dpi(const platform::HidDevice& device) {
    constexpr std::int64_t kFixedPointOne = 65536;
    for (std::string_view key : {"DPI", "MouseDPI"}) {
        auto value = intProperty(device, key);
        if (!value) value = registryIntProperty(device, key, false);
        if (!value || *value <= 0) continue;
        if (*value < kFixedPointOne) return value;
        return roundedInt64(static_cast<double>(*value) / static_cast<double>(kFixedPointOne));
    }
    return std::nullopt;
}

}  // namespace clikora
