#pragma once

#include <optional>

#include "platform/HidReportDescriptor.h"
#include "platform/PropertyValue.h"

namespace clikora::platform {

// A report descriptor with the device properties it settles.
struct HidDescriptorFacts {
    HidReportDescriptor descriptor;
    // "ReportDescriptor" (the bytes as given), "PrimaryUsagePage", "PrimaryUsage" (absent
    // without a top-level collection), "DeviceUsagePairs" and the three "Max…ReportSize".
    PropertyValue::Dictionary properties;
};

// The collection a device is known by. A vendor-defined collection wins over the standard ones
// before it: a node that carries a vendor protocol is matched for that protocol, while the HID
// manager that looks for pointers finds its pointer collection among the usage pairs.
std::optional<HidUsagePair> hidPrimaryUsage(const HidReportDescriptor& descriptor);

// What every backend derives from a device's report descriptor; none when it does not parse.
std::optional<HidDescriptorFacts> describeHidReportDescriptor(const Bytes& raw);

}  // namespace clikora::platform
