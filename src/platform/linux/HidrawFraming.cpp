#include "platform/linux/HidrawFraming.h"

#include <algorithm>

namespace clikora::platform::linux {

std::optional<Bytes> hidrawOutgoing(const HidReportDescriptor& descriptor, HidReportType type,
                                    std::uint32_t reportID, const Bytes& report) {
    if (reportID > 0xFF || (reportID != 0 && !descriptor.usesReportIDs)) return std::nullopt;
    const auto id = static_cast<std::uint8_t>(reportID);
    if (id != 0 && !report.empty() && report.front() == id) {
        // Already led by its id, unless the descriptor says the report is one byte longer.
        const auto declared = descriptor.reportSize(type, id);
        if (declared == 0 || report.size() != declared - 1) return report;
    }
    Bytes buffer;
    buffer.reserve(report.size() + 1);
    buffer.push_back(id);
    buffer.insert(buffer.end(), report.begin(), report.end());
    return buffer;
}

Bytes hidrawGetBuffer(std::uint32_t reportID, std::size_t capacity) {
    Bytes buffer(capacity + 1, 0);
    buffer[0] = static_cast<std::uint8_t>(reportID);
    return buffer;
}

Bytes hidrawGotReport(const Bytes& buffer, std::size_t count) {
    count = std::min(count, buffer.size());
    if (count <= 1) return {};
    return Bytes(buffer.begin() + 1, buffer.begin() + static_cast<std::ptrdiff_t>(count));
}

HidrawInputReport hidrawIncoming(const HidReportDescriptor& descriptor, const std::uint8_t* data,
                                 std::size_t count) {
    if (!descriptor.usesReportIDs || count == 0) return {0, Bytes(data, data + count)};
    return {data[0], Bytes(data + 1, data + count)};
}

}  // namespace clikora::platform::linux
