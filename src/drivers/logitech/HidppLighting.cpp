#include "drivers/logitech/HidppLighting.h"

#include <algorithm>

#include "drivers/logitech/HidppCodec.h"

namespace clikora::hidpp {

namespace {

std::uint8_t at(const Bytes& b, std::size_t i) {
    return i < b.size() ? b[i] : 0;
}

constexpr MouseLightingColor kWhite{255, 255, 255};

}  // namespace

std::optional<MouseLightingEffect> lightingEffect(std::int64_t rawValue) {
    switch (rawValue) {
        case 0x00:
            return MouseLightingEffect::off;
        case 0x01:
            return MouseLightingEffect::solid;
        case 0x03:
            return MouseLightingEffect::cycle;
        case 0x0A:
            return MouseLightingEffect::breathing;
        default:
            return std::nullopt;
    }
}

std::uint8_t effectIdentifier(MouseLightingEffect effect) {
    switch (effect) {
        case MouseLightingEffect::off:
            return 0x00;
        case MouseLightingEffect::solid:
            return 0x01;
        case MouseLightingEffect::cycle:
            return 0x03;
        case MouseLightingEffect::breathing:
            return 0x0A;
    }
    return 0x00;
}

std::string lightingZoneName(std::int64_t location, std::int64_t index, std::int64_t count) {
    if (count == 1) return "Lighting";
    switch (location) {
        case 1:
            return "Primary";
        case 2:
            return "Logo";
        case 3:
            return "Left";
        case 4:
            return "Right";
        case 5:
            return "Combined";
        default:
            break;
    }
    if (location >= 6 && location <= 11) return "Zone " + std::to_string(location - 5);
    return "Zone " + std::to_string(index + 1);
}

MouseLightingZone defaultLightingZone(const LightingZoneMetadata& metadata) {
    MouseLightingZone zone;
    zone.id = metadata.id;
    zone.name = metadata.name;
    zone.supportedEffects = metadata.supportedEffects;
    zone.supportsColor = metadata.supportsColor;
    const auto& effects = metadata.supportedEffects;
    const bool solid =
        std::find(effects.begin(), effects.end(), MouseLightingEffect::solid) != effects.end();
    zone.effect = solid || effects.empty() ? MouseLightingEffect::solid : effects.front();
    zone.color = kWhite;
    zone.intensityPercent = 100;
    zone.durationMs = 2000;
    return zone;
}

MouseLightingZone lightingZone(const Bytes& r, const LightingZoneMetadata& metadata,
                               const MouseLightingZone& fallback) {
    const auto effect = lightingEffect(at(r, 1));
    const auto& effects = metadata.supportedEffects;
    if (!effect || std::find(effects.begin(), effects.end(), *effect) == effects.end()) {
        return fallback;
    }
    auto color = fallback.color;
    std::int64_t intensity = 100;
    std::int64_t period = fallback.durationMs;
    if (*effect == MouseLightingEffect::solid || *effect == MouseLightingEffect::breathing) {
        color = {at(r, 2), at(r, 3), at(r, 4)};
    }
    if (*effect == MouseLightingEffect::cycle) {
        period = word(r, 7);
        intensity = at(r, 9) == 0 ? 100 : at(r, 9);
    } else if (*effect == MouseLightingEffect::breathing) {
        period = word(r, 5);
        intensity = at(r, 8) == 0 ? 100 : at(r, 8);
    }
    MouseLightingZone zone;
    zone.id = metadata.id;
    zone.name = metadata.name;
    zone.supportedEffects = metadata.supportedEffects;
    zone.supportsColor = metadata.supportsColor;
    zone.effect = *effect;
    zone.color = color;
    zone.intensityPercent = std::clamp<std::int64_t>(intensity, 1, 100);
    zone.durationMs = period > 0 ? period : fallback.durationMs;
    return zone;
}

EffectWrite effectRecord(const MouseLightingZone& zone, bool supportsColor) {
    EffectWrite write;
    write.durationMs = std::clamp<std::int64_t>(zone.durationMs, 1000, 20000);
    write.intensityPercent = std::clamp<std::int64_t>(zone.intensityPercent, 1, 100);
    const auto intensity = std::uint8_t(write.intensityPercent == 100 ? 0 : write.intensityPercent);
    const auto color = supportsColor ? zone.color : kWhite;
    const auto periodHigh = std::uint8_t(write.durationMs >> 8);
    const auto periodLow = std::uint8_t(write.durationMs & 0xFF);
    auto& r = write.record;
    r[0] = effectIdentifier(zone.effect);
    switch (zone.effect) {
        case MouseLightingEffect::off:
            break;
        case MouseLightingEffect::solid:
            r[1] = color.red, r[2] = color.green, r[3] = color.blue;
            break;
        case MouseLightingEffect::cycle:
            r[6] = periodHigh, r[7] = periodLow, r[8] = intensity;
            break;
        case MouseLightingEffect::breathing:
            r[1] = color.red, r[2] = color.green, r[3] = color.blue;
            r[4] = periodHigh, r[5] = periodLow, r[7] = intensity;
            break;
    }
    return write;
}

std::uint16_t onboardCRC(const std::uint8_t* bytes, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint16_t x = std::uint16_t(bytes[i] ^ (crc >> 8));
        x = std::uint16_t(x ^ (x >> 4));
        crc = std::uint16_t((crc << 8) ^ (x << 12) ^ (x << 5) ^ x);
    }
    return crc;
}

bool holdsValidCRC(const Bytes& sector) {
    if (sector.size() < 2) return false;
    const auto n = sector.size() - 2;
    return onboardCRC(sector.data(), n) == std::uint16_t(word(sector, n));
}

std::optional<OnboardMemory> onboardMemory(const Bytes& r) {
    if (at(r, 0) != 1 || at(r, 1) < 1 || at(r, 1) > 5 || at(r, 2) != 1) return std::nullopt;
    OnboardMemory memory;
    memory.profileCount = std::min<std::int64_t>(at(r, 3), 16);
    memory.sectorCount = at(r, 6);
    memory.sectorSize = word(r, 7);
    if (memory.profileCount == 0 || memory.sectorSize < 255 || memory.sectorSize > 4096) {
        return std::nullopt;
    }
    return memory;
}

}  // namespace clikora::hidpp
