#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/PropertyValue.h"

namespace clikora {

// A validated copy of a mouse's DPI stage table: 1 to 5 stages, the three lists parallel, the
// active index within them. `entries` are the stages' 7-byte records as read, so that a write
// can send them back unchanged.
struct RazerBluetoothDPIStages {
    std::int64_t activeIndex = 0;
    std::vector<std::int64_t> values;
    std::vector<std::uint8_t> stageIDs;
    std::vector<platform::Bytes> entries;
    bool operator==(const RazerBluetoothDPIStages&) const = default;
};

// The request and reply format of Razer's vendor GATT service, as pure functions.
namespace RazerBluetoothProtocol {

using Command = std::array<std::uint8_t, 4>;

inline constexpr Command batteryCommand{0x05, 0x81, 0x00, 0x01};
inline constexpr Command stageReadCommand{0x0B, 0x84, 0x01, 0x00};
inline constexpr Command stageWriteCommand{0x0B, 0x04, 0x01, 0x00};

inline constexpr std::size_t headerSize = 8;
inline constexpr std::size_t chunkSize = 20;
inline constexpr std::size_t maxStages = 5;
inline constexpr std::size_t stageEntrySize = 7;
inline constexpr std::int64_t minimumDPI = 50;
inline constexpr std::int64_t maximumDPI = 50000;

inline constexpr std::uint8_t statusAnswered = 0x02;

// [id, payload length, 0, 0, command...].
platform::Bytes requestHeader(std::uint8_t requestID, std::uint8_t payloadLength,
                              const Command& command);
// The payload cut into writes of at most `chunkSize` bytes.
std::vector<platform::Bytes> payloadChunks(const platform::Bytes& payload);

// The reply to `requestID` among the frames received since it was sent: the first frame of at
// least 8 bytes carrying that id and a known status is the header; the payload is in the frames
// after it, or in the header's own tail when none follow. None when there is no header, the
// status refuses, or fewer bytes came than the header announced.
std::optional<platform::Bytes> replyPayload(const std::vector<platform::Bytes>& frames,
                                            std::uint8_t requestID);

// A vendor battery byte as a percentage: up to 100 as is, above as a fraction of 255.
std::int64_t batteryPercent(std::uint8_t value);

// The stage table of a stage read reply; none when it is too short, empty or holds a DPI
// outside 50 to 50000.
std::optional<RazerBluetoothDPIStages> parseDPIStages(const platform::Bytes& payload);

// The 38-byte stage write making the first stage with `dpi` the active one; none when no stage
// holds it.
std::optional<platform::Bytes> stageWritePayload(const RazerBluetoothDPIStages& stages,
                                                 std::int64_t dpi);

}  // namespace RazerBluetoothProtocol

}  // namespace clikora
