#pragma once

#include <cstdint>
#include <vector>

#include "platform/HidDevice.h"

namespace clikora::platform::sim {

// An input report a simulated device sends to the host.
struct SimInputReport {
    std::uint32_t reportID = 0;
    Bytes bytes;
    bool operator==(const SimInputReport&) const = default;
};

// What a simulated device speaks: it sees each report the host writes and answers each report
// the host reads, from the device's side of the wire. Vendor protocols implement it. Calls come
// one at a time, from whichever thread talks to the device.
class HidProtocolModel {
public:
    virtual ~HidProtocolModel() = default;

    // The host wrote an output or feature report. The model may queue input reports to send
    // back in `replies`; it answers the status of the write.
    virtual HidStatus reportWritten(HidReportType type, std::uint32_t reportID, const Bytes& report,
                                    std::vector<SimInputReport>& replies) = 0;
    // The host reads a report; `report` arrives sized to the most it may hold. The default
    // answers that the device has no such report.
    virtual HidStatus reportRead(HidReportType type, std::uint32_t reportID, Bytes& report) {
        (void)type;
        (void)reportID;
        (void)report;
        return HidStatus::unsupported;
    }
};

}  // namespace clikora::platform::sim
