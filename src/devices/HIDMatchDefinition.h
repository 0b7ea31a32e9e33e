#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/HidDevice.h"
#include "support/JsonCoding.h"

namespace clikora {

// The HID properties a catalog match looks at, read from a device once per lookup.
struct HIDMatchProperties {
    std::optional<std::string> transport;
    std::optional<std::int64_t> vendorID;
    std::optional<std::int64_t> productID;
    std::optional<std::int64_t> primaryUsagePage;
    std::optional<std::int64_t> primaryUsage;
    std::optional<std::int64_t> maxInputReportSize;
    std::optional<std::int64_t> maxOutputReportSize;
    std::optional<std::int64_t> maxFeatureReportSize;

    static HIDMatchProperties of(const platform::HidDevice& device);
};

// HID property constraints of a catalog entry; an absent field constrains nothing. The
// identifiers stay text and are read as hexadecimal when used: one that does not read
// constrains nothing yet still counts toward the specificity.
struct HIDMatchDefinition {
    std::optional<std::string> bus;
    std::optional<std::string> vendorID;
    std::optional<std::string> productID;
    std::optional<std::string> primaryUsagePage;
    std::optional<std::string> primaryUsage;
    std::optional<std::int64_t> inputReportSize;
    std::optional<std::int64_t> outputReportSize;
    std::optional<std::int64_t> featureReportSize;
    std::optional<std::int64_t> minimumOutputReportSize;

    static std::optional<std::int64_t> hexValue(const std::optional<std::string>& text);

    bool matches(const platform::HidDevice& device) const;
    bool matches(const HIDMatchProperties& device) const;
    // Bus, vendor and product only.
    bool matchesIdentity(const platform::HidDevice& device) const;
    bool matchesIdentity(const HIDMatchProperties& device) const;
    // 0 to 52: the more fields, the narrower.
    std::int64_t specificity() const;
    platform::HidMatchingDictionary matchingDictionary() const;

    static HIDMatchDefinition fromJson(const json::Json& value);
    bool operator==(const HIDMatchDefinition&) const = default;
};

}  // namespace clikora
