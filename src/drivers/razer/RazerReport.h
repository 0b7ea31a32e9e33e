#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/HidDevice.h"

// The bytes of Razer's 90-byte feature report and of the commands the driver sends, as pure
// functions: no device, no clock, so that every frame and every decoding can be checked alone.
namespace clikora::razer {

inline constexpr std::size_t kReportSize = 90;
inline constexpr std::size_t kArgumentOffset = 8;
inline constexpr std::size_t kArgumentCapacity = 80;
inline constexpr std::size_t kChecksumOffset = 88;

using Report = std::array<std::uint8_t, kReportSize>;

// One command as the driver sends it.
struct Command {
    std::uint8_t dataSize = 0;
    std::uint8_t commandClass = 0;
    std::uint8_t commandID = 0;
    std::vector<std::uint8_t> arguments;
    bool matchesDataSize = true;
};

// XOR of bytes 2 to 87: everything but the status, the transaction id and the last byte.
std::uint8_t checksum(const std::uint8_t* report);

// The request frame; arguments past the 80th byte are dropped.
Report request(std::uint8_t transactionID, const Command& command);

// Whether a read reply answers `command` sent with `transactionID`. `reply` is what the read
// gave, at whatever length.
bool accepts(const platform::Bytes& reply, std::uint8_t transactionID, const Command& command);

// "class 0x07 id 0x80"
std::string label(std::uint8_t commandClass, std::uint8_t commandID);

// The commands.
inline constexpr std::uint8_t kStatusBusy = 0x01;
inline constexpr std::uint8_t kStatusSuccess = 0x02;
Command transactionProbe();
Command batteryQuery();
Command currentDPIQuery();
Command stageTableQuery();
Command stageTableWrite(std::vector<std::uint8_t> table);
Command legacyPollingQuery();
Command legacyPollingWrite(std::uint8_t raw);
Command extendedPollingQuery();
Command extendedPollingWrite(std::uint8_t raw);

// Replies, whole 90-byte frames.
std::int64_t batteryPercent(const Report& reply);
// None for a DPI of 0.
std::optional<std::int64_t> currentDPI(const Report& reply);

struct DPIStages {
    std::optional<std::int64_t> activeDPI;
    std::vector<std::int64_t> options;
    bool operator==(const DPIStages&) const = default;
};
inline constexpr std::size_t kStageTableSize = 38;
inline constexpr std::size_t kStagesReadMost = 5;
DPIStages dpiStages(const Report& reply);
// The 38 stage-table bytes of a reply.
std::vector<std::uint8_t> stageTable(const Report& reply);
// The table that makes `dpi` the active stage of `options`; none when the DPI is not among
// them or the list cannot be written (the count, ids and active stage are one byte each, and
// each DPI two).
std::optional<std::vector<std::uint8_t>> stageTableSetting(
    std::int64_t dpi, const std::vector<std::int64_t>& options);

// Polling rates, one raw byte each.
std::optional<std::int64_t> legacyPollingRate(std::uint8_t raw);
std::optional<std::uint8_t> legacyPollingRaw(std::int64_t hz);
std::optional<std::int64_t> extendedPollingRate(std::uint8_t raw);
std::optional<std::uint8_t> extendedPollingRaw(std::int64_t hz);
// Byte 9 when it is an extended rate, else byte 8 when it is one.
std::optional<std::uint8_t> extendedRaw(const Report& reply);
// The offered rates; 250 Hz is decoded but not offered.
const std::vector<std::int64_t>& legacyPollingOptions();
const std::vector<std::int64_t>& extendedPollingOptions();

}  // namespace clikora::razer
