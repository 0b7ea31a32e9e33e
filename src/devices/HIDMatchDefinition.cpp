#include "devices/HIDMatchDefinition.h"

#include <algorithm>

#include "devices/CatalogHex.h"
#include "support/Text.h"

namespace clikora {

namespace {

bool busPasses(const std::string& bus, const std::optional<std::string>& transport) {
    if (!transport) return false;
    const std::string wanted = asciiLowercased(bus);
    if (wanted == "usb") return asciiLowercased(*transport) == "usb";
    if (wanted == "bluetooth") return platform::isBluetoothTransport(*transport);
    return false;
}

bool identifierPasses(const std::optional<std::string>& text,
                      const std::optional<std::int64_t>& actual) {
    const auto wanted = catalogHexInt64(text);
    return !wanted || actual == wanted;
}

bool sizePasses(const std::optional<std::int64_t>& wanted,
                const std::optional<std::int64_t>& actual) {
    return !wanted || actual == wanted;
}

}  // namespace

HIDMatchProperties HIDMatchProperties::of(const platform::HidDevice& device) {
    return {device.textProperty("Transport"),
            device.integerProperty("VendorID"),
            device.integerProperty("ProductID"),
            device.integerProperty("PrimaryUsagePage"),
            device.integerProperty("PrimaryUsage"),
            device.integerProperty("MaxInputReportSize"),
            device.integerProperty("MaxOutputReportSize"),
            device.integerProperty("MaxFeatureReportSize")};
}

std::optional<std::int64_t> HIDMatchDefinition::hexValue(const std::optional<std::string>& text) {
    return catalogHexInt64(text);
}

bool HIDMatchDefinition::matches(const platform::HidDevice& device) const {
    return matches(HIDMatchProperties::of(device));
}

bool HIDMatchDefinition::matchesIdentity(const HIDMatchProperties& device) const {
    // The identifiers turn most entries away, and more cheaply than the bus text.
    return identifierPasses(vendorID, device.vendorID) &&
           identifierPasses(productID, device.productID) &&
           (!bus || busPasses(*bus, device.transport));
}

bool HIDMatchDefinition::matchesIdentity(const platform::HidDevice& device) const {
    return matchesIdentity(HIDMatchProperties::of(device));
}

bool HIDMatchDefinition::matches(const HIDMatchProperties& device) const {
    if (!matchesIdentity(device)) return false;
    if (!identifierPasses(primaryUsagePage, device.primaryUsagePage) ||
        !identifierPasses(primaryUsage, device.primaryUsage)) {
        return false;
    }
    if (!sizePasses(inputReportSize, device.maxInputReportSize) ||
        !sizePasses(outputReportSize, device.maxOutputReportSize) ||
        !sizePasses(featureReportSize, device.maxFeatureReportSize)) {
        return false;
    }
    return !minimumOutputReportSize ||
           device.maxOutputReportSize.value_or(0) >= *minimumOutputReportSize;
}

std::int64_t HIDMatchDefinition::specificity() const {
    std::int64_t sum = 0;
    if (bus) sum += 2;
    if (vendorID) sum += 4;
    if (productID) sum += 16;
    if (primaryUsagePage) sum += 8;
    if (primaryUsage) sum += 8;
    if (inputReportSize) sum += 4;
    if (outputReportSize) sum += 4;
    if (featureReportSize) sum += 4;
    if (minimumOutputReportSize) sum += 2;
    return sum;
}

platform::HidMatchingDictionary HIDMatchDefinition::matchingDictionary() const {
    platform::HidMatchingDictionary dictionary;
    if (bus && asciiLowercased(*bus) == "usb") dictionary.emplace("Transport", "USB");
    const auto putHex = [&](const char* key, const std::optional<std::string>& text) {
        if (auto value = catalogHexInt64(text)) dictionary.emplace(key, *value);
    };
    const auto putInt = [&](const char* key, const std::optional<std::int64_t>& value) {
        if (value) dictionary.emplace(key, *value);
    };
    putHex("VendorID", vendorID);
    putHex("ProductID", productID);
    putHex("PrimaryUsagePage", primaryUsagePage);
    putHex("PrimaryUsage", primaryUsage);
    putInt("MaxInputReportSize", inputReportSize);
    putInt("MaxOutputReportSize", outputReportSize);
    putInt("MaxFeatureReportSize", featureReportSize);
    return dictionary;
}

HIDMatchDefinition HIDMatchDefinition::fromJson(const json::Json& value) {
    json::requireObject(value);
    HIDMatchDefinition match;
    match.bus = json::decodeOptional(value, "bus", json::decodeString);
    match.vendorID = json::decodeOptional(value, "vendorID", json::decodeString);
    match.productID = json::decodeOptional(value, "productID", json::decodeString);
    match.primaryUsagePage = json::decodeOptional(value, "primaryUsagePage", json::decodeString);
    match.primaryUsage = json::decodeOptional(value, "primaryUsage", json::decodeString);
    match.inputReportSize = json::decodeOptional(value, "inputReportSize", json::decodeInt64);
    match.outputReportSize = json::decodeOptional(value, "outputReportSize", json::decodeInt64);
    match.featureReportSize = json::decodeOptional(value, "featureReportSize", json::decodeInt64);
    match.minimumOutputReportSize =
        json::decodeOptional(value, "minimumOutputReportSize", json::decodeInt64);
    return match;
}

}  // namespace clikora
