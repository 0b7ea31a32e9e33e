// LED zones and the onboard profile of a HID++ mouse: effect records and the CRC as bytes, and
// whole exchanges with a simulated mouse, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "HidppRig.h"
#include "drivers/logitech/HidppLighting.h"

namespace clikora {
namespace {

using platform::sim::SimHidppMouseSpec;
using platform::sim::SimLedZone;
using testing::Bytes;
using testing::HidppRig;
using Effect = MouseLightingEffect;

// fullMouse() plus LED effects at feature index 9 and onboard profiles at 10.
constexpr std::uint8_t kLED = 9;
constexpr std::uint8_t kOnboard = 10;

Bytes withCRC(Bytes sector) {
    const auto crc = hidpp::onboardCRC(sector.data(), sector.size() - 2);
    sector[sector.size() - 2] = std::uint8_t(crc >> 8);
    sector[sector.size() - 1] = std::uint8_t(crc);
    return sector;
}

Bytes directory(std::vector<std::uint16_t> entries) {
    Bytes bytes(255, 0xFF);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bytes[4 * i] = std::uint8_t(entries[i] >> 8);
        bytes[4 * i + 1] = std::uint8_t(entries[i]);
        bytes[4 * i + 2] = 0;
        bytes[4 * i + 3] = 0;
    }
    return withCRC(bytes);
}

// A profile whose bytes are all distinct from their neighbours, with a record in each slot.
Bytes profile(std::uint8_t seed, Bytes slot0 = {}, Bytes slot1 = {}) {
    Bytes bytes(255);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(seed + i);
    std::copy(slot0.begin(), slot0.end(), bytes.begin() + 208);
    std::copy(slot1.begin(), slot1.end(), bytes.begin() + 219);
    return withCRC(bytes);
}

const Bytes kBreathingRed{0x0A, 0xFF, 0, 0, 0x0F, 0xA0, 0, 0x32, 0, 0, 0};
const Bytes kSolidGreen{0x01, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

// Zone 0 lists an unknown effect and keeps solid at effect index 4; zone 1 has off and solid.
SimHidppMouseSpec lightingMouse(std::string name = "Test Mouse") {
    auto spec = testing::fullMouse();
    spec.name = std::move(name);
    spec.features.push_back(0x8070);
    spec.features.push_back(0x8100);
    spec.ledZones = {SimLedZone{1, {0x0000, 0x0003, 0x0002, 0x000A, 0x0001}},
                     SimLedZone{2, {0x0000, 0x0001}}};
    spec.ledCapabilities = 0x0003;
    spec.profileCount = 3;
    spec.sectorCount = 8;
    spec.sectorSize = 255;
    spec.reportedProfile = 1;
    spec.sectors = {{0, directory({1, 2, 3})},
                    {1, profile(0x10)},
                    {2, profile(0x20, kBreathingRed, kSolidGreen)},
                    {3, profile(0x30)}};
    return spec;
}

MouseLightingZone request(std::int64_t id, Effect effect, MouseLightingColor color = {255, 0, 0},
                          std::int64_t intensity = 100, std::int64_t duration = 2000) {
    MouseLightingZone zone;
    zone.id = id;
    zone.effect = effect;
    zone.color = color;
    zone.intensityPercent = intensity;
    zone.durationMs = duration;
    return zone;
}

class HidppLighting : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimHidppMouse> plug(SimHidppMouseSpec spec) {
        name_ = spec.name;
        return rig_.plugDirect(std::move(spec));
    }
    template <typename Work>
    auto onMouse(Work&& work) {
        return rig_.io([&] {
            return rig_.interface->withTarget(testing::mouseTarget(nullptr, "mouse", 0x4099, name_),
                                              work);
        });
    }
    // The frames sent from `from` on to one feature index.
    std::vector<Bytes> sentTo(std::uint8_t feature, std::size_t from = 0) const {
        std::vector<Bytes> frames;
        for (auto& frame : rig_.sent(from)) {
            if (frame[2] == feature) frames.push_back(frame);
        }
        return frames;
    }
    bool logged(const std::string& note) const {
        const auto entries = rig_.interface->probeLog()->entries();
        return std::any_of(entries.begin(), entries.end(), [&](const ProbeLog::Entry& entry) {
            return entry.direction == ProbeLog::Direction::note && entry.label == note;
        });
    }
    HidppRig rig_;
    std::string name_;
};

TEST(HidppLightingBytes, EffectRecordsByteForByte) {
    struct Case {
        MouseLightingZone zone;
        bool color;
        Bytes record;
        std::int64_t intensity, duration;
    };
    const Case cases[] = {
        {request(0, Effect::off), true, Bytes(11, 0), 100, 2000},
        {request(0, Effect::solid, {1, 2, 3}), true, {1, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}, 100, 2000},
        {request(0, Effect::solid, {1, 2, 3}),
         false,
         {1, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0},
         100,
         2000},
        {request(0, Effect::cycle, {1, 2, 3}, 50, 500),
         true,
         {3, 0, 0, 0, 0, 0, 0x03, 0xE8, 50, 0, 0},
         50,
         1000},
        {request(0, Effect::breathing, {9, 8, 7}, 0, 60000),
         true,
         {0x0A, 9, 8, 7, 0x4E, 0x20, 0, 1, 0, 0, 0},
         1,
         20000},
        {request(0, Effect::breathing, {9, 8, 7}, 150, 4000),
         true,
         {0x0A, 9, 8, 7, 0x0F, 0xA0, 0, 0, 0, 0, 0},
         100,
         4000},
    };
    for (const auto& c : cases) {
        const auto write = hidpp::effectRecord(c.zone, c.color);
        EXPECT_EQ(Bytes(write.record.begin(), write.record.end()), c.record);
        EXPECT_EQ(write.intensityPercent, c.intensity);
        EXPECT_EQ(write.durationMs, c.duration);
    }
}

TEST(HidppLightingBytes, CRCOnKnownInputs) {
    const Bytes abc{0x61, 0x62, 0x63};
    const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(hidpp::onboardCRC(Bytes{}), 0xFFFF);
    EXPECT_EQ(hidpp::onboardCRC(abc), 0x514A);
    EXPECT_EQ(hidpp::onboardCRC(check), 0x29B1);
    EXPECT_TRUE(hidpp::holdsValidCRC(Bytes{0x61, 0x62, 0x63, 0x51, 0x4A}));
    EXPECT_FALSE(hidpp::holdsValidCRC(Bytes{0x61, 0x62, 0x63, 0x4A, 0x51}));
    EXPECT_FALSE(hidpp::holdsValidCRC(Bytes{0xFF}));
}

TEST(HidppLightingBytes, ZoneNames) {
    struct Case {
        std::int64_t location, index, count;
        const char* name;
    };
    const Case cases[] = {{2, 0, 1, "Lighting"}, {1, 0, 2, "Primary"}, {2, 1, 2, "Logo"},
                          {3, 0, 2, "Left"},     {4, 0, 2, "Right"},   {5, 0, 2, "Combined"},
                          {7, 0, 2, "Zone 2"},   {11, 0, 2, "Zone 6"}, {0, 2, 3, "Zone 3"},
                          {12, 0, 3, "Zone 1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(hidpp::lightingZoneName(c.location, c.index, c.count), c.name);
    }
}

TEST(HidppLightingBytes, ZoneStateReplies) {
    hidpp::LightingZoneMetadata zone{3,  "Logo", {Effect::solid, Effect::cycle, Effect::breathing},
                                     {}, true,   true};
    auto fallback = hidpp::defaultLightingZone(zone);
    fallback.durationMs = 3000;
    const auto cycle =
        hidpp::lightingZone({3, 0x03, 0, 0, 0, 0, 0, 0x07, 0xD0, 0x00}, zone, fallback);
    EXPECT_EQ(cycle.effect, Effect::cycle);
    EXPECT_EQ(cycle.durationMs, 2000);
    EXPECT_EQ(cycle.intensityPercent, 100);
    EXPECT_EQ(cycle.color, (MouseLightingColor{255, 255, 255}));
    const auto breathing =
        hidpp::lightingZone({3, 0x0A, 0xFF, 0, 0, 0x0F, 0xA0, 0, 0x32}, zone, fallback);
    EXPECT_EQ(breathing.effect, Effect::breathing);
    EXPECT_EQ(breathing.color, (MouseLightingColor{255, 0, 0}));
    EXPECT_EQ(breathing.durationMs, 4000);
    EXPECT_EQ(breathing.intensityPercent, 50);
    const auto unclamped = hidpp::lightingZone({3, 0x0A, 1, 2, 3, 0, 0, 0, 200}, zone, fallback);
    EXPECT_EQ(unclamped.durationMs, 3000);
    EXPECT_EQ(unclamped.intensityPercent, 100);
    EXPECT_EQ(hidpp::lightingZone({3, 0x02, 1, 2, 3}, zone, fallback), fallback);
    EXPECT_EQ(hidpp::lightingZone({3, 0x00}, zone, fallback), fallback);  // off unsupported
    EXPECT_EQ(hidpp::lightingZone({}, zone, fallback), fallback);
}

TEST(HidppLightingBytes, MemoryDescriptionBounds) {
    const auto describe = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t profiles,
                             std::uint16_t size) {
        return hidpp::onboardMemory(
            {b0, b1, 1, profiles, 0, 0, 8, std::uint8_t(size >> 8), std::uint8_t(size)});
    };
    EXPECT_TRUE(describe(1, 1, 3, 0x00FF));
    EXPECT_FALSE(describe(1, 1, 3, 0x00FE));
    EXPECT_TRUE(describe(1, 5, 3, 0x1000));
    EXPECT_FALSE(describe(1, 1, 3, 0x1001));
    EXPECT_FALSE(describe(1, 1, 0, 0x00FF));
    EXPECT_FALSE(describe(2, 1, 3, 0x00FF));
    EXPECT_FALSE(describe(1, 6, 3, 0x00FF));
    EXPECT_EQ(describe(1, 1, 40, 0x00FF)->profileCount, 16);
}

TEST_F(HidppLighting, ZonesAreDescribedOnceAndUnknownEffectsLeftOut) {
    auto spec = lightingMouse();
    // Breathing listed before solid; zone 1 lists only effects this driver does not know.
    spec.ledZones = {SimLedZone{1, {0x000A, 0x0001}}, SimLedZone{2, {0x0002, 0x0004}}};
    spec.ledCapabilities = 0x0009;
    plug(spec);
    const auto zones = rig_.io([&] { return rig_.interface->lightingMetadata(0xFF); });
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].name, "Primary");
    EXPECT_EQ(zones[0].supportedEffects, (std::vector<Effect>{Effect::solid, Effect::breathing}));
    EXPECT_EQ(zones[0].effectIndexes.at(Effect::breathing), 0);
    EXPECT_EQ(zones[0].effectIndexes.at(Effect::solid), 1);
    EXPECT_FALSE(zones[0].supportsColor);
    EXPECT_TRUE(zones[0].canRead);
    const auto before = rig_.mark();
    rig_.io([&] { return rig_.interface->lightingMetadata(0xFF); });
    EXPECT_EQ(rig_.mark(), before);
}

TEST_F(HidppLighting, DiscoveryAsksAtMostSixteenZonesAndThirtyTwoEffects) {
    auto spec = lightingMouse();
    spec.ledZones.assign(20, SimLedZone{6, std::vector<std::uint16_t>(40, 0x0001)});
    plug(spec);
    const auto zones = rig_.io([&] { return rig_.interface->lightingMetadata(0xFF); });
    EXPECT_EQ(zones.size(), 16u);
    EXPECT_EQ(zones[15].name, "Zone 1");
    std::uint8_t lastZone = 0, lastEffect = 0;
    for (const auto& frame : sentTo(kLED)) {
        if (frame[3] >> 4 == 1) lastZone = std::max(lastZone, frame[4]);
        if (frame[3] >> 4 == 2) lastEffect = std::max(lastEffect, frame[5]);
    }
    EXPECT_EQ(lastZone, 15);
    EXPECT_EQ(lastEffect, 31);
}

TEST_F(HidppLighting, EachWriteLayoutIsTriedInTurn) {
    const Bytes byIndex{0, 4, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes whole{0, 0x01, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto wholeAndCommit = whole;
    wholeAndCommit.push_back(1);
    struct Case {
        std::set<int> layouts;
        std::vector<Bytes> writes;
    };
    const Case cases[] = {
        {{1}, {byIndex}}, {{2}, {byIndex, whole}}, {{3}, {byIndex, whole, wholeAndCommit}}};
    for (const auto& c : cases) {
        HidppRig rig;
        auto spec = lightingMouse();
        spec.ledLayouts = c.layouts;
        auto mouse = rig.plugDirect(spec);
        const auto target = testing::mouseTarget(nullptr, "mouse", 0x4099, spec.name);
        rig.io([&] { return rig.interface->lightingMetadata(0xFF); });
        const auto from = rig.mark();
        EXPECT_TRUE(rig.io([&] {
            return rig.interface->withTarget(
                target, [&] { return rig.interface->setLighting(request(0, Effect::solid)); });
        }));
        std::vector<Bytes> expected{HidppRig::frame(0xFF, kLED, 0x86, {1})};
        for (const auto& write : c.writes)
            expected.push_back(HidppRig::frame(0xFF, kLED, 0x36, write));
        std::vector<Bytes> sent;
        for (auto& frame : rig.sent(from))
            if (frame[2] == kLED) sent.push_back(frame);
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(mouse->ledRecord(0), (Bytes{1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(mouse->sector(2), lightingMouse().sectors[2]);
    }
}

TEST_F(HidppLighting, UnknownZoneOrEffectSendsNoWrite) {
    plug(lightingMouse());
    EXPECT_FALSE(onMouse([&] { return rig_.interface->setLighting(request(5, Effect::solid)); }));
    EXPECT_FALSE(onMouse([&] { return rig_.interface->setLighting(request(1, Effect::cycle)); }));
    for (const auto& frame : sentTo(kLED)) EXPECT_LT(frame[3] >> 4, 3);
}

TEST_F(HidppLighting, RefusedLayoutsFallBackToARewrittenOnboardProfile) {
    auto spec = lightingMouse();
    spec.ledLayouts = {};
    auto mouse = plug(spec);
    EXPECT_TRUE(onMouse([&] {
        return rig_.interface->setLighting(request(0, Effect::breathing, {0, 0, 255}, 40, 3000));
    }));
    const Bytes record{0x0A, 0, 0, 255, 0x0B, 0xB8, 0, 40, 0, 0, 0};
    auto written = spec.sectors[2];
    std::copy(record.begin(), record.end(), written.begin() + 208);
    std::copy(record.begin(), record.end(), written.begin() + 230);
    written = withCRC(written);

    std::vector<Bytes> expected{HidppRig::frame(0xFF, kOnboard, 0x06),
                                HidppRig::frame(0xFF, kOnboard, 0x46)};
    for (std::uint16_t sector : {0, 2}) {
        for (int k = 0; k < 255; k += 16) {
            const int o = std::min(k, 255 - 16);
            expected.push_back(HidppRig::frame(0xFF, kOnboard, 0x56,
                                               {0, std::uint8_t(sector), 0, std::uint8_t(o)}));
        }
    }
    expected.push_back(HidppRig::frame(0xFF, kOnboard, 0x26));
    expected.push_back(HidppRig::frame(0xFF, kOnboard, 0x16, {1}));
    expected.push_back(HidppRig::frame(0xFF, kOnboard, 0x66, {0x00, 0x02, 0x00, 0x00, 0x00, 0xFF}));
    for (std::size_t k = 0; k < 255; k += 16) {
        Bytes chunk(16, 0xFF);
        std::copy(written.begin() + k, written.begin() + std::min<std::size_t>(k + 16, 255),
                  chunk.begin());
        expected.push_back(HidppRig::frame(0xFF, kOnboard, 0x76, chunk));
    }
    expected.push_back(HidppRig::frame(0xFF, kOnboard, 0x86));
    expected.push_back(HidppRig::frame(0xFF, kOnboard, 0x36, {0x00, 0x02}));
    EXPECT_EQ(sentTo(kOnboard), expected);
    EXPECT_EQ(mouse->sector(2), written);
    EXPECT_EQ(mouse->sector(1), spec.sectors[1]);
    EXPECT_EQ(mouse->onboardMode(), 1);
    EXPECT_EQ(mouse->selectedProfile(), 2);

    // The zone cannot be read back: the next read shows what was written, clamped.
    const auto zones = onMouse([&] { return rig_.interface->lightingZones(0xFF); });
    ASSERT_TRUE(zones);
    EXPECT_EQ((*zones)[0].effect, Effect::breathing);
    EXPECT_EQ((*zones)[0].intensityPercent, 40);
    EXPECT_EQ((*zones)[0].durationMs, 3000);
}

TEST_F(HidppLighting, AMouseAlreadyOnboardIsNotSwitched) {
    auto spec = lightingMouse();
    spec.ledLayouts = {};
    spec.onboardMode = 1;
    plug(spec);
    EXPECT_TRUE(onMouse([&] { return rig_.interface->setLighting(request(1, Effect::off)); }));
    for (const auto& frame : sentTo(kOnboard)) EXPECT_NE(frame[3], 0x16);
}

TEST_F(HidppLighting, BadProfileMemoryIsNeverWritten) {
    struct Case {
        const char* what;
        std::function<void(SimHidppMouseSpec&)> spoil;
        const char* note;
        // Direct writes that the mouse refuses, before the profile is looked at.
        int ledWrites = 3;
    };
    const Case cases[] = {
        {"directory CRC", [](auto& s) { s.sectors[0][100] ^= 1; },
         "onboard directory CRC mismatch"},
        {"profile CRC", [](auto& s) { s.sectors[2][3] ^= 1; }, "onboard profile CRC mismatch"},
        {"past the sectors",
         [](auto& s) {
             s.sectors[0] = directory({1, 9, 3});
         },
         "onboard directory entry 0x0009 refused"},
        {"unset entry",
         [](auto& s) {
             s.sectors[0] = directory({1, 0xFFFF, 3});
         },
         "onboard directory entry 0xFFFF refused"},
        {"zero entry",
         [](auto& s) {
             s.sectors[0] = directory({1, 0, 3});
         },
         "onboard directory entry 0x0000 refused"},
        {"sector size", [](auto& s) { s.sectorSize = 0xFE; }, "onboard memory description refused"},
        {"profile index", [](auto& s) { s.reportedProfile = 7; }, "onboard profile 7 refused"},
        {"no zones", [](auto& s) { s.ledZoneCount = 0; }, "lighting zone count 0 refused", 0},
        {"unset zone count", [](auto& s) { s.ledZoneCount = 0xFF; },
         "lighting zone count 255 refused", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HidppRig rig;
        auto spec = lightingMouse();
        spec.ledLayouts = {};
        c.spoil(spec);
        auto mouse = rig.plugDirect(spec);
        const auto target = testing::mouseTarget(nullptr, "mouse", 0x4099, spec.name);
        EXPECT_FALSE(rig.io([&] {
            return rig.interface->withTarget(
                target, [&] { return rig.interface->setLighting(request(0, Effect::off)); });
        }));
        int ledWrites = 0;
        for (const auto& frame : rig.sent()) {
            if (frame[2] == kOnboard) {
                EXPECT_LT(frame[3] >> 4, 6);
            }
            if (frame[2] == kLED && frame[3] >> 4 == 3) ++ledWrites;
        }
        EXPECT_EQ(ledWrites, c.ledWrites);
        EXPECT_EQ(mouse->sector(2), spec.sectors[2]);
        const auto entries = rig.interface->probeLog()->entries();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const ProbeLog::Entry& e) {
            return e.direction == ProbeLog::Direction::note && e.label == c.note;
        }));
    }
}

TEST_F(HidppLighting, FirstReadOfUnreadableZonesComesFromTheProfile) {
    plug(lightingMouse());
    const auto zones = onMouse([&] { return rig_.interface->lightingZones(0xFF); });
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->size(), 2u);
    EXPECT_EQ((*zones)[0].name, "Primary");
    EXPECT_EQ((*zones)[0].effect, Effect::breathing);
    EXPECT_EQ((*zones)[0].color, (MouseLightingColor{255, 0, 0}));
    EXPECT_EQ((*zones)[0].durationMs, 4000);
    EXPECT_EQ((*zones)[0].intensityPercent, 50);
    EXPECT_EQ((*zones)[1].name, "Logo");
    EXPECT_EQ((*zones)[1].effect, Effect::solid);
    EXPECT_EQ((*zones)[1].color, (MouseLightingColor{0, 255, 0}));
    for (const auto& frame : sentTo(kLED)) EXPECT_NE(frame[3], 0xE6);
}

TEST_F(HidppLighting, QuirkyNamesCountProfilesFromOneAndMoveZoneZero) {
    auto spec = lightingMouse("G502 X PLUS");
    // Function 4 answers 2: the second profile, sector 2; zone 0 reads slot 1.
    spec.reportedProfile = 2;
    plug(spec);
    const auto zones = onMouse([&] { return rig_.interface->lightingZones(0xFF); });
    ASSERT_TRUE(zones);
    EXPECT_EQ((*zones)[0].effect, Effect::solid);
    EXPECT_EQ((*zones)[0].color, (MouseLightingColor{0, 255, 0}));
    EXPECT_EQ((*zones)[1].effect, Effect::solid);
}

TEST_F(HidppLighting, ReadableZonesAreReadBackAndMismatchedEchoesIgnored) {
    auto spec = lightingMouse();
    spec.ledCapabilities = 0x0001;
    spec.ledZones[0].record = {0x03, 0, 0, 0, 0, 0, 0x07, 0xD0, 0x00, 0, 0};
    plug(spec);
    const auto zones = onMouse([&] { return rig_.interface->lightingZones(0xFF); });
    ASSERT_TRUE(zones);
    EXPECT_EQ((*zones)[0].effect, Effect::cycle);
    EXPECT_EQ((*zones)[0].durationMs, 2000);
    EXPECT_EQ((*zones)[0].intensityPercent, 100);
    EXPECT_EQ(sentTo(kLED).back(), HidppRig::frame(0xFF, kLED, 0xE6, {1}));
}

}  // namespace
}  // namespace clikora
