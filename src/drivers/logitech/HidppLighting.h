#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drivers/MouseDriverTypes.h"
#include "platform/PropertyValue.h"

// LED effects and the onboard profile that stores them, as bytes: the pieces of the HID++
// lighting features that need no device.
namespace clikora::hidpp {

using platform::Bytes;

inline constexpr std::size_t kEffectRecordSize = 11;
using EffectRecord = std::array<std::uint8_t, kEffectRecordSize>;

// One LED zone as the mouse describes it.
struct LightingZoneMetadata {
    std::int64_t id = 0;
    std::string name;
    std::vector<MouseLightingEffect> supportedEffects;
    std::map<MouseLightingEffect, std::uint8_t> effectIndexes;
    bool supportsColor = false;
    bool canRead = false;
};

std::optional<MouseLightingEffect> lightingEffect(std::int64_t rawValue);
std::uint8_t effectIdentifier(MouseLightingEffect effect);
std::string lightingZoneName(std::int64_t location, std::int64_t index, std::int64_t count);
MouseLightingZone defaultLightingZone(const LightingZoneMetadata& metadata);
// A zone-state reply (zone index, effect byte, parameters) read against the zone's description;
// whatever the bytes do not say comes from `fallback`.
MouseLightingZone lightingZone(const Bytes& reply, const LightingZoneMetadata& metadata,
                               const MouseLightingZone& fallback);

// The record for a zone's requested effect, with its period and intensity clamped to what the
// mouse takes; white when the zone takes no colour.
struct EffectWrite {
    EffectRecord record{};
    std::int64_t intensityPercent = 100;
    std::int64_t durationMs = 2000;
};
EffectWrite effectRecord(const MouseLightingZone& zone, bool supportsColor);

// CRC-16 with polynomial 0x1021 and start value 0xFFFF, as the profile memory carries it.
std::uint16_t onboardCRC(const std::uint8_t* bytes, std::size_t size);
inline std::uint16_t onboardCRC(const Bytes& bytes) {
    return onboardCRC(bytes.data(), bytes.size());
}
// True when the last two bytes hold the big-endian CRC of those before them.
bool holdsValidCRC(const Bytes& sector);

// The profile memory's description, when it is one this driver can use.
struct OnboardMemory {
    std::int64_t profileCount = 0;
    std::int64_t sectorCount = 0;
    std::int64_t sectorSize = 0;
};
std::optional<OnboardMemory> onboardMemory(const Bytes& reply);

inline constexpr std::size_t kFirstLightingArea = 208;
inline constexpr std::size_t kSecondLightingArea = 230;

}  // namespace clikora::hidpp
