#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/HidReportDescriptor.h"

namespace clikora::platform::linux {

// The report-id byte between the HID interface and hidraw. Drivers build numbered reports with
// their id in byte 0 and unnumbered ones without any; hidraw wants byte 0 to be the id in both
// cases (0 when unnumbered) and strips a 0 before the device sees it. So a device sees exactly
// the bytes a driver built. Reports coming back, read or delivered, come without their id.

// The buffer to write or to set as a feature; none when the id cannot be sent on this device.
std::optional<Bytes> hidrawOutgoing(const HidReportDescriptor& descriptor, HidReportType type,
                                    std::uint32_t reportID, const Bytes& report);

// A buffer for HIDIOCGFEATURE or HIDIOCGINPUT: the id, then room for `capacity` bytes.
Bytes hidrawGetBuffer(std::uint32_t reportID, std::size_t capacity);
// What such a call answered, `count` bytes with the id byte counted: the report without it.
Bytes hidrawGotReport(const Bytes& buffer, std::size_t count);

struct HidrawInputReport {
    std::uint32_t reportID = 0;
    Bytes bytes;
    bool operator==(const HidrawInputReport&) const = default;
};
// A report read from the node: numbered reports start with their id.
HidrawInputReport hidrawIncoming(const HidReportDescriptor& descriptor, const std::uint8_t* data,
                                 std::size_t count);

}  // namespace clikora::platform::linux
