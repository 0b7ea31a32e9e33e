#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/HidDevice.h"

namespace clikora::platform {

// One report of a device: its type, its id (0 when reports are unnumbered) and the bits of its
// fields, without the id.
struct HidReportLayout {
    HidReportType type = HidReportType::input;
    std::uint8_t reportID = 0;
    std::uint32_t bits = 0;
    bool operator==(const HidReportLayout&) const = default;
};

// An element and where its value sits: the report and the bit range after the report id.
struct HidFieldElement {
    HidElement element;
    HidReportType type = HidReportType::input;
    std::uint8_t reportID = 0;
    std::uint32_t bitOffset = 0;
    std::uint32_t bitSize = 0;
};

struct HidUsagePair {
    std::uint32_t usagePage = 0;
    std::uint32_t usage = 0;
    bool operator==(const HidUsagePair&) const = default;
};

// What a report descriptor declares, as far as the host needs it.
struct HidReportDescriptor {
    // Any report id declared: then every report starts with its id on the wire.
    bool usesReportIDs = false;
    // The application collections at the top level, in order.
    std::vector<HidUsagePair> applicationCollections;
    std::vector<HidReportLayout> reports;
    std::vector<HidFieldElement> elements;

    // The report's length in bytes with its id byte when numbered; 0 when it does not exist.
    std::size_t reportSize(HidReportType type, std::uint8_t reportID) const;
    // The longest report of a type, counted the same way; 0 when there is none.
    std::size_t maxReportSize(HidReportType type) const;
};

// Limits past which a descriptor is refused as the kernel refuses it, or cut short where the
// kernel keeps going.
inline constexpr std::size_t kHidMaxDescriptorSize = 4096;
inline constexpr std::uint32_t kHidMaxReportFieldBits = 256;
inline constexpr std::uint32_t kHidMaxReportCount = 12288;
inline constexpr std::uint32_t kHidMaxReportBytes = 16384;
inline constexpr std::size_t kHidMaxCollectionDepth = 64;
inline constexpr std::size_t kHidMaxGlobalPushes = 4;
inline constexpr std::size_t kHidMaxUsagesPerField = 12288;
inline constexpr std::size_t kHidMaxElements = 4096;

// Reads a report descriptor in one pass without recursion. None when it is malformed: an item
// cut short, a report id of 0, a field too wide or repeated too often, a report too long,
// collections unbalanced or nested too deep, a pop without a push.
std::optional<HidReportDescriptor> parseHidReportDescriptor(const std::uint8_t* data,
                                                            std::size_t size);

// The value of a field in a report's bytes (after the id), sign-extended when `isSigned`.
// None when the range does not fit in the bytes or is wider than 32 bits.
std::optional<std::int64_t> hidFieldValue(const Bytes& report, std::uint32_t bitOffset,
                                          std::uint32_t bitSize, bool isSigned);

}  // namespace clikora::platform
