#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyValue.h"

// The HID++ 2.0 wire format as the host sees it: pure functions from values to frames and from
// device replies to values. No I/O, no clock.
namespace clikora::hidpp {

using platform::Bytes;

inline constexpr std::uint8_t kShortReportID = 0x10;
inline constexpr std::uint8_t kLongReportID = 0x11;
inline constexpr std::uint8_t kVeryLongReportID = 0x12;
inline constexpr std::size_t kRequestSize = 20;
inline constexpr std::size_t kParameterSize = 16;
// Ours alone on a shared device: the kernel takes 1, the common Linux tools 2, 3, 7, 8, 0xA,
// 0xB, 0xD and 0xF, so their replies never look like ours.
inline constexpr std::uint8_t kSoftwareID = 0x6;
// Echoed by a HID++ 2.0 device in its answer to a ping.
inline constexpr std::uint8_t kPingData = 0x5A;
inline constexpr std::uint8_t kErrorReply20 = 0xFF;
inline constexpr std::uint8_t kErrorReply10 = 0x8F;

// Byte 3 of a request: the function in the high nibble, our software id in the low one.
constexpr std::uint8_t functionByte(std::uint8_t function) {
    return static_cast<std::uint8_t>((function << 4) | kSoftwareID);
}

// The 20-byte long report of a request; parameters beyond 16 bytes are dropped.
Bytes request(std::uint8_t deviceIndex, std::uint8_t featureIndex, std::uint8_t function,
              const Bytes& parameters);

// An input report as delivered (with or without its id byte) brought to the length its id
// implies, id first.
Bytes normalizedInputReport(std::uint8_t reportID, const Bytes& delivered);

enum class ReplyKind { unrelated, success, error };

// What a queued input report is to the request with that device index, feature index and
// function byte.
ReplyKind classifyReply(const Bytes& report, std::uint8_t deviceIndex, std::uint8_t featureIndex,
                        std::uint8_t functionByte);

// A success reply without its four header bytes, zero-filled to at least 16 bytes.
Bytes replyResult(const Bytes& report);

// True when the bytes hold a zero word at an even offset: a DPI list ends there.
bool holdsListEnd(const Bytes& listBytes);
// The DPI values of a list of words and ranges, ascending and unique; empty when malformed.
std::vector<std::int64_t> decodeDPIList(const Bytes& listBytes);

struct ReportRateOption {
    std::int64_t hz = 0;
    std::uint8_t value = 0;
    bool operator==(const ReportRateOption&) const = default;
};
// Options of the extended report rate feature (bit i: rate index i).
std::vector<ReportRateOption> extendedReportRateOptions(std::uint16_t mask);
// Options of the report rate feature (bit i: an interval of i + 1 ms).
std::vector<ReportRateOption> reportRateOptions(std::uint8_t mask);

// Battery percent on the discharge curve of a lithium cell.
std::int64_t batteryPercent(std::int64_t millivolts);

// Non-zero model ids of a device information result.
std::set<std::int64_t> modelIDs(const Bytes& result);

// The name bytes as text, invalid UTF-8 replaced, NULs and blanks trimmed; none when nothing is
// left.
std::optional<std::string> decodeName(const Bytes& nameBytes);

// Lower case, without "logitech", letters and digits only: what names are compared by.
std::string normalizedProductName(std::string_view name);
bool isReceiverProductName(std::string_view normalizedName);

// Big-endian 16-bit word at `offset`; 0 past the end.
std::int64_t word(const Bytes& bytes, std::size_t offset);

}  // namespace clikora::hidpp
