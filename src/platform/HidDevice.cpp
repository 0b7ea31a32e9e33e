#include "platform/HidDevice.h"

#include "support/Numeric.h"
#include "support/Text.h"

namespace clikora::platform {

std::string_view describe(HidStatus status) {
    switch (status) {
        case HidStatus::success:
            return "success";
        case HidStatus::error:
            return "error";
        case HidStatus::notOpen:
            return "not open";
        case HidStatus::notPermitted:
            return "not permitted";
        case HidStatus::exclusiveAccess:
            return "exclusive access";
        case HidStatus::noDevice:
            return "no device";
        case HidStatus::timeout:
            return "timeout";
        case HidStatus::unsupported:
            return "unsupported";
    }
    return "error";
}

namespace {

std::optional<std::int64_t> integerOf(const PropertyValue& value) {
    if (const auto* i = value.asInteger()) return *i;
    if (const auto* d = value.asDouble()) return saturatingInt64(*d);
    return std::nullopt;
}

bool valuesMatch(const PropertyValue& wanted, const PropertyValue& actual) {
    if (wanted.isNumber()) {
        auto a = integerOf(wanted), b = integerOf(actual);
        return a && b && *a == *b;
    }
    return wanted == actual;
}

struct UsagePair {
    std::optional<std::int64_t> page, usage;
};

std::vector<UsagePair> usagePairs(const HidDevice& device) {
    std::vector<UsagePair> pairs;
    if (auto list = device.property("DeviceUsagePairs")) {
        if (const auto* array = list->asArray()) {
            for (const auto& element : *array) {
                const auto* entry = element.asDictionary();
                if (!entry) continue;
                UsagePair pair;
                if (auto it = entry->find("DeviceUsagePage"); it != entry->end()) {
                    pair.page = integerOf(it->second);
                }
                if (auto it = entry->find("DeviceUsage"); it != entry->end()) {
                    pair.usage = integerOf(it->second);
                }
                pairs.push_back(pair);
            }
            return pairs;
        }
    }
    pairs.push_back(
        {device.integerProperty("PrimaryUsagePage"), device.integerProperty("PrimaryUsage")});
    return pairs;
}

}  // namespace

std::optional<std::int64_t> HidDevice::integerProperty(std::string_view key) const {
    auto value = property(key);
    if (!value) return std::nullopt;
    return integerOf(*value);
}

std::uint32_t returnCode(HidStatus status) {
    switch (status) {
        case HidStatus::success:
            return 0;
        case HidStatus::error:
            return 0xE00002BC;
        case HidStatus::notOpen:
            return 0xE00002CD;
        case HidStatus::notPermitted:
            return 0xE00002E2;
        case HidStatus::exclusiveAccess:
            return 0xE00002C5;
        case HidStatus::noDevice:
            return 0xE00002C0;
        case HidStatus::timeout:
            return 0xE00002D6;
        case HidStatus::unsupported:
            return 0xE00002C7;
    }
    return 0xE00002BC;
}

std::optional<std::string> HidDevice::textProperty(std::string_view key) const {
    auto value = property(key);
    if (!value) return std::nullopt;
    if (const auto* text = value->asString()) return *text;
    return std::nullopt;
}

bool hidDeviceMatches(const HidDevice& device, const HidMatchingDictionary& matching) {
    const PropertyValue* usagePage = nullptr;
    const PropertyValue* usage = nullptr;
    for (const auto& [key, wanted] : matching) {
        if (key == "DeviceUsagePage") {
            usagePage = &wanted;
            continue;
        }
        if (key == "DeviceUsage") {
            usage = &wanted;
            continue;
        }
        auto actual = device.property(key);
        if (!actual || !valuesMatch(wanted, *actual)) return false;
    }
    if (!usagePage && !usage) return true;
    const auto wantedPage = usagePage ? integerOf(*usagePage) : std::nullopt;
    const auto wantedUsage = usage ? integerOf(*usage) : std::nullopt;
    if ((usagePage && !wantedPage) || (usage && !wantedUsage)) return false;
    for (const auto& pair : usagePairs(device)) {
        if (wantedPage && pair.page != wantedPage) continue;
        if (wantedUsage && pair.usage != wantedUsage) continue;
        return true;
    }
    return false;
}

bool isBluetoothTransport(std::string_view transport) {
    const auto lower = asciiLowercased(transport);
    return lower.find("bluetooth") != std::string::npos || lower.find("ble") != std::string::npos;
}

}  // namespace clikora::platform
