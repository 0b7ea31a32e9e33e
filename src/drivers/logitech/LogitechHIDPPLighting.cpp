// LED effects of a HID++ mouse, and the onboard profile that keeps them when the mouse takes no
// direct effect write.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "drivers/logitech/LogitechHIDPPInterface.h"
#include "support/Numeric.h"

namespace clikora {

namespace {

constexpr std::uint16_t kLEDEffects = 0x8070;
constexpr std::uint16_t kOnboardProfiles = 0x8100;
constexpr std::int64_t kMaxZones = 16;
constexpr std::int64_t kMaxEffectsPerZone = 32;
// A zone count of all ones is what an unset descriptor reads as, not a device with 255 zones.
constexpr std::uint8_t kUnsetZoneCount = 0xFF;
constexpr std::size_t kChunk = 16;

std::string hex4(std::int64_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(value & 0xFFFF));
    return text;
}

}  // namespace

std::vector<hidpp::LightingZoneMetadata> LogitechHIDPPInterface::lightingMetadata(
    std::uint8_t deviceIndex) {
    {
        std::lock_guard lock(metricsLock_);
        if (auto it = lightingMetadataByDevice_.find(deviceIndex);
            it != lightingMetadataByDevice_.end()) {
            return it->second;
        }
    }
    const auto index = featureIndex(kLEDEffects, deviceIndex);
    if (!index) return {};
    const auto info = call(deviceIndex, *index, 0, {});
    if (!info) return {};
    std::vector<hidpp::LightingZoneMetadata> zones;
    if ((*info)[0] == 0 || (*info)[0] == kUnsetZoneCount) {
        log_->append(ProbeLog::Direction::note,
                     "lighting zone count " + std::to_string((*info)[0]) + " refused");
    } else {
        const std::int64_t count = std::min<std::int64_t>((*info)[0], kMaxZones);
        const auto capabilities = hidpp::word(*info, 3);
        const bool supportsColor = !(capabilities & 0x0008);
        const bool canRead = (capabilities & 0x0001) && !(capabilities & 0x0002);
        for (std::int64_t z = 0; z < count; ++z) {
            const auto zoneInfo = call(deviceIndex, *index, 1, {std::uint8_t(z)});
            if (!zoneInfo) continue;
            const auto location = hidpp::word(*zoneInfo, 1);
            const std::int64_t effects = std::min<std::int64_t>((*zoneInfo)[3], kMaxEffectsPerZone);
            hidpp::LightingZoneMetadata zone;
            for (std::int64_t e = 0; e < effects; ++e) {
                const auto effectInfo =
                    call(deviceIndex, *index, 2, {std::uint8_t(z), std::uint8_t(e)});
                if (!effectInfo) continue;
                if (auto effect = hidpp::lightingEffect(hidpp::word(*effectInfo, 2))) {
                    zone.effectIndexes[*effect] = std::uint8_t(e);
                }
            }
            for (auto effect : allCases<MouseLightingEffect>()) {
                if (zone.effectIndexes.contains(effect)) zone.supportedEffects.push_back(effect);
            }
            if (zone.supportedEffects.empty()) continue;
            zone.id = z;
            zone.name = hidpp::lightingZoneName(location, z, count);
            zone.supportsColor = supportsColor;
            zone.canRead = canRead;
            zones.push_back(std::move(zone));
        }
    }
    std::lock_guard lock(metricsLock_);
    lightingMetadataByDevice_[deviceIndex] = zones;
    return zones;
}

std::optional<std::vector<MouseLightingZone>> LogitechHIDPPInterface::lightingZones(
    std::uint8_t deviceIndex) {
    const auto descriptions = lightingMetadata(deviceIndex);
    if (descriptions.empty()) return std::nullopt;
    std::map<std::int64_t, MouseLightingZone> known;
    {
        std::lock_guard lock(metricsLock_);
        if (auto it = lightingZonesByDevice_.find(deviceIndex); it != lightingZonesByDevice_.end())
            known = it->second;
    }
    if (known.empty()) {
        if (auto stored = onboardLightingZones(descriptions, deviceIndex)) {
            for (auto& zone : *stored) known[zone.id] = std::move(zone);
        }
    }
    std::vector<MouseLightingZone> states;
    std::map<std::int64_t, MouseLightingZone> byID;
    for (const auto& description : descriptions) {
        auto it = known.find(description.id);
        auto state = it != known.end() ? it->second : hidpp::defaultLightingZone(description);
        if (description.canRead) {
            if (const auto index = featureIndex(kLEDEffects, deviceIndex)) {
                const auto reply = call(deviceIndex, *index, 0x0E, {std::uint8_t(description.id)});
                if (reply && (*reply)[0] == description.id) {
                    state = hidpp::lightingZone(*reply, description, state);
                }
            }
        }
        byID[description.id] = state;
        states.push_back(std::move(state));
    }
    std::lock_guard lock(metricsLock_);
    lightingZonesByDevice_[deviceIndex] = std::move(byID);
    return states;
}

bool LogitechHIDPPInterface::setLighting(const MouseLightingZone& zone) {
    const auto deviceIndex = resolvedDeviceIndex();
    if (!deviceIndex) return false;
    const auto descriptions = lightingMetadata(*deviceIndex);
    const auto description =
        std::find_if(descriptions.begin(), descriptions.end(),
                     [&](const hidpp::LightingZoneMetadata& d) { return d.id == zone.id; });
    if (description == descriptions.end()) return false;
    const auto& effects = description->supportedEffects;
    const auto effectIndex = description->effectIndexes.find(zone.effect);
    if (std::find(effects.begin(), effects.end(), zone.effect) == effects.end() ||
        effectIndex == description->effectIndexes.end()) {
        return false;
    }
    const auto index = featureIndex(kLEDEffects, *deviceIndex);
    if (!index) return false;
    const auto write = hidpp::effectRecord(zone, description->supportsColor);
    const auto& record = write.record;
    const auto zoneByte = std::uint8_t(zone.id);
    // Some firmware wants software control switched on first; it says nothing useful either way.
    (void)call(*deviceIndex, *index, 8, {1});

    // Firmware generations disagree on the write's layout, so each is tried in turn.
    platform::Bytes byIndex{zoneByte, effectIndex->second};
    byIndex.insert(byIndex.end(), record.begin() + 1, record.end());
    platform::Bytes whole{zoneByte};
    whole.insert(whole.end(), record.begin(), record.end());
    platform::Bytes wholeAndCommit = whole;
    wholeAndCommit.push_back(1);
    bool accepted = false;
    for (const auto* layout : {&byIndex, &whole, &wholeAndCommit}) {
        if (call(*deviceIndex, *index, 3, *layout)) {
            accepted = true;
            break;
        }
    }
    if (!accepted && featureIndex(kOnboardProfiles, *deviceIndex)) {
        accepted = setOnboardLighting(platform::Bytes(record.begin(), record.end()), zone.id,
                                      *deviceIndex);
    }
    if (!accepted) return false;
    auto stored = zone;
    stored.intensityPercent = write.intensityPercent;
    stored.durationMs = write.durationMs;
    std::lock_guard lock(metricsLock_);
    lightingZonesByDevice_[*deviceIndex][zone.id] = std::move(stored);
    return true;
}

// ---- Onboard profiles ----

std::string LogitechHIDPPInterface::lowercasedDeviceName(std::uint8_t deviceIndex) {
    auto name = deviceName(deviceIndex).value_or("");
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

bool LogitechHIDPPInterface::usesOneBasedProfileIndex(std::uint8_t deviceIndex) {
    const auto name = lowercasedDeviceName(deviceIndex);
    return name.find("g pro") != std::string::npos || name.find("g502") != std::string::npos ||
           name.find("g604") != std::string::npos;
}

std::int64_t LogitechHIDPPInterface::onboardLightingSlot(std::int64_t zoneID,
                                                         std::uint8_t deviceIndex) {
    if (zoneID == 0) {
        const auto name = lowercasedDeviceName(deviceIndex);
        if (name.find("g502 x plus") != std::string::npos ||
            name.find("g705") != std::string::npos) {
            return 1;
        }
    }
    return std::clamp<std::int64_t>(zoneID, 0, 1);
}

std::optional<platform::Bytes> LogitechHIDPPInterface::readOnboardSector(std::int64_t sector,
                                                                         std::int64_t size,
                                                                         std::uint8_t featureIndex,
                                                                         std::uint8_t deviceIndex) {
    if (size < std::int64_t(kChunk)) return std::nullopt;
    platform::Bytes data(std::size_t(size), 0);
    for (std::int64_t k = 0; k < size; k += kChunk) {
        const auto o = std::min<std::int64_t>(k, size - std::int64_t(kChunk));
        const auto reply = call(deviceIndex, featureIndex, 5,
                                {highByte(sector), lowByte(sector), highByte(o), lowByte(o)});
        if (!reply) return std::nullopt;
        std::copy_n(reply->begin(), kChunk, data.begin() + o);
    }
    return data;
}

bool LogitechHIDPPInterface::writeOnboardSector(platform::Bytes data, std::int64_t sector,
                                                std::uint8_t featureIndex,
                                                std::uint8_t deviceIndex) {
    const auto n = data.size();
    if (n < 2) return false;
    const auto crc = hidpp::onboardCRC(data.data(), n - 2);
    data[n - 2] = highByte(crc);
    data[n - 1] = lowByte(crc);
    if (!call(deviceIndex, featureIndex, 6,
              {highByte(sector), lowByte(sector), 0x00, 0x00, highByte(std::int64_t(n)),
               lowByte(std::int64_t(n))})) {
        return false;
    }
    for (std::size_t k = 0; k < n; k += kChunk) {
        platform::Bytes chunk(kChunk, 0xFF);
        std::copy(data.begin() + k, data.begin() + std::min(k + kChunk, n), chunk.begin());
        // A sector left half written is only taken once ended, so stop before the end request.
        if (!call(deviceIndex, featureIndex, 7, chunk)) return false;
    }
    return call(deviceIndex, featureIndex, 8, {}).has_value();
}

std::optional<LogitechHIDPPInterface::OnboardProfileContext>
LogitechHIDPPInterface::activeOnboardProfile(std::uint8_t deviceIndex) {
    const auto index = featureIndex(kOnboardProfiles, deviceIndex);
    if (!index) return std::nullopt;
    const auto description = call(deviceIndex, *index, 0, {});
    if (!description) return std::nullopt;
    const auto memory = hidpp::onboardMemory(*description);
    if (!memory) {
        log_->append(ProbeLog::Direction::note, "onboard memory description refused");
        return std::nullopt;
    }
    const auto current = call(deviceIndex, *index, 4, {});
    if (!current) return std::nullopt;
    const auto directory = readOnboardSector(0, memory->sectorSize, *index, deviceIndex);
    if (!directory) return std::nullopt;
    if (!hidpp::holdsValidCRC(*directory)) {
        log_->append(ProbeLog::Direction::note, "onboard directory CRC mismatch");
        return std::nullopt;
    }
    std::int64_t profile = (*current)[1];
    if (profile == memory->profileCount || usesOneBasedProfileIndex(deviceIndex)) {
        profile = std::max<std::int64_t>(0, profile - 1);
    }
    if (profile >= memory->profileCount) {
        log_->append(ProbeLog::Direction::note,
                     "onboard profile " + std::to_string(profile) + " refused");
        return std::nullopt;
    }
    const auto sector = hidpp::word(*directory, std::size_t(4 * profile));
    if (sector == 0 || sector == 0xFFFF || sector > memory->sectorCount) {
        log_->append(ProbeLog::Direction::note,
                     "onboard directory entry " + hex4(sector) + " refused");
        return std::nullopt;
    }
    auto data = readOnboardSector(sector, memory->sectorSize, *index, deviceIndex);
    if (!data) return std::nullopt;
    if (!hidpp::holdsValidCRC(*data)) {
        log_->append(ProbeLog::Direction::note, "onboard profile CRC mismatch");
        return std::nullopt;
    }
    return OnboardProfileContext{*index, profile, sector, memory->sectorSize, std::move(*data)};
}

std::optional<std::vector<MouseLightingZone>> LogitechHIDPPInterface::onboardLightingZones(
    const std::vector<hidpp::LightingZoneMetadata>& metadata, std::uint8_t deviceIndex) {
    const auto context = activeOnboardProfile(deviceIndex);
    if (!context) return std::nullopt;
    std::vector<MouseLightingZone> zones;
    for (const auto& description : metadata) {
        const auto start = std::size_t(hidpp::kFirstLightingArea +
                                       hidpp::kEffectRecordSize *
                                           onboardLightingSlot(description.id, deviceIndex));
        if (context->data.size() < start + hidpp::kEffectRecordSize) continue;
        platform::Bytes bytes;
        bytes.reserve(1 + hidpp::kEffectRecordSize);
        bytes.push_back(std::uint8_t(description.id));
        bytes.insert(bytes.end(), context->data.begin() + std::ptrdiff_t(start),
                     context->data.begin() + std::ptrdiff_t(start + hidpp::kEffectRecordSize));
        zones.push_back(
            hidpp::lightingZone(bytes, description, hidpp::defaultLightingZone(description)));
    }
    return zones;
}

bool LogitechHIDPPInterface::setOnboardLighting(const platform::Bytes& record, std::int64_t zoneID,
                                                std::uint8_t deviceIndex) {
    if (record.size() != hidpp::kEffectRecordSize) return false;
    const auto context = activeOnboardProfile(deviceIndex);
    if (!context) return false;
    const auto slot = std::size_t(onboardLightingSlot(zoneID, deviceIndex));
    const auto first = hidpp::kFirstLightingArea + hidpp::kEffectRecordSize * slot;
    const auto second = hidpp::kSecondLightingArea + hidpp::kEffectRecordSize * slot;
    // The record areas and the CRC must not overlap, or the write would corrupt the profile.
    if (context->data.size() < std::max(first, second) + hidpp::kEffectRecordSize + 2) {
        log_->append(ProbeLog::Direction::note, "onboard profile too short for lighting");
        return false;
    }
    auto data = context->data;
    std::copy(record.begin(), record.end(), data.begin() + std::ptrdiff_t(first));
    std::copy(record.begin(), record.end(), data.begin() + std::ptrdiff_t(second));
    const auto mode = call(deviceIndex, context->featureIndex, 2, {});
    if (mode && (*mode)[0] != 1) {
        if (!call(deviceIndex, context->featureIndex, 1, {1})) return false;
    }
    if (!writeOnboardSector(std::move(data), context->sector, context->featureIndex, deviceIndex))
        return false;
    return call(deviceIndex, context->featureIndex, 3,
                {0x00, std::uint8_t(context->profileIndex + 1)})
        .has_value();
}

}  // namespace clikora
