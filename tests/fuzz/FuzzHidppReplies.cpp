// Device replies are outside input: whatever a HID++ device puts on the input pipe, the
// normalising, matching and decoding of it stays in bounds, and a list that lies about its
// length decodes to nothing rather than to garbage.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "drivers/logitech/HidppCodec.h"
#include "drivers/logitech/HidppLighting.h"

using namespace clikora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t reportID = data[0];
    const hidpp::Bytes bytes(data + 1, data + size);

    const auto report = hidpp::normalizedInputReport(reportID, bytes);
    if ((reportID == 0x10 && report.size() > 7) || (reportID == 0x11 && report.size() > 20) ||
        (reportID == 0x12 && report.size() > 64)) {
        std::abort();
    }
    const auto kind =
        hidpp::classifyReply(report, bytes.empty() ? 0 : bytes[0], 0x05, hidpp::functionByte(2));
    if (kind != hidpp::ReplyKind::unrelated && report.size() < 5) std::abort();
    const auto result = hidpp::replyResult(report);
    if (result.size() < 16) std::abort();

    const auto values = hidpp::decodeDPIList(bytes);
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] <= values[i - 1]) std::abort();
    }
    (void)hidpp::holdsListEnd(bytes);
    (void)hidpp::modelIDs(result);
    (void)hidpp::decodeName(bytes);
    const auto normalised = hidpp::normalizedProductName(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    (void)hidpp::isReceiverProductName(normalised);
    const auto percent = hidpp::batteryPercent(hidpp::word(bytes, 0));
    if (percent < 0 || percent > 100) std::abort();
    if (hidpp::extendedReportRateOptions(std::uint16_t(hidpp::word(bytes, 0))).size() > 7) {
        std::abort();
    }
    (void)hidpp::reportRateOptions(reportID);

    // Zone states and profile records decode to a zone inside its own description.
    hidpp::LightingZoneMetadata zone{0, "Zone 1", {}, {}, true, true};
    for (auto effect : allCases<MouseLightingEffect>()) {
        if (reportID & (1u << int(effect))) zone.supportedEffects.push_back(effect);
    }
    if (zone.supportedEffects.empty()) zone.supportedEffects.push_back(MouseLightingEffect::off);
    const auto fallback = hidpp::defaultLightingZone(zone);
    const auto state = hidpp::lightingZone(bytes, zone, fallback);
    if (state.intensityPercent < 1 || state.intensityPercent > 100 || state.durationMs <= 0) {
        std::abort();
    }
    if (std::find(zone.supportedEffects.begin(), zone.supportedEffects.end(), state.effect) ==
        zone.supportedEffects.end()) {
        std::abort();
    }
    if (const auto memory = hidpp::onboardMemory(bytes)) {
        if (memory->profileCount < 1 || memory->profileCount > 16 || memory->sectorSize < 255 ||
            memory->sectorSize > 4096) {
            std::abort();
        }
    }
    (void)hidpp::holdsValidCRC(bytes);
    return 0;
}
