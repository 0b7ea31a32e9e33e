// The two polling-rate protocols of Razer mice: a legacy one with three rates and an extended
// one up to 8000 Hz. Which one a mouse speaks is learnt from its first usable answer.
#include <algorithm>

#include "drivers/razer/RazerMouseDriver.h"

namespace clikora {

RazerMouseDriver::PollingProtocol RazerMouseDriver::pollingProtocol() const {
    std::lock_guard lock(metricsLock_);
    return pollingProtocol_;
}

void RazerMouseDriver::learnPollingProtocol(PollingProtocol protocol) {
    {
        std::lock_guard lock(metricsLock_);
        pollingProtocol_ = protocol;
    }
    log_->append(ProbeLog::Direction::note, protocol == PollingProtocol::extended
                                                ? "polling protocol extended"
                                                : "polling protocol legacy");
}

RazerMouseDriver::PollingReading RazerMouseDriver::readPollingRate() {
    const auto protocol = pollingProtocol();
    if (protocol == PollingProtocol::extended) {
        PollingReading reading{response(razer::extendedPollingQuery()), std::nullopt, std::nullopt};
        if (reading.reply) reading.raw = razer::extendedRaw(*reading.reply);
        if (reading.raw) reading.hz = razer::extendedPollingRate(*reading.raw);
        return reading;
    }
    const auto legacy = response(razer::legacyPollingQuery());
    const std::optional<std::uint8_t> legacyRaw =
        legacy ? std::optional<std::uint8_t>((*legacy)[razer::kArgumentOffset]) : std::nullopt;
    const auto legacyRate = legacyRaw ? razer::legacyPollingRate(*legacyRaw) : std::nullopt;
    if (protocol == PollingProtocol::legacy) return {legacy, legacyRaw, legacyRate};

    // Not known yet: the extended protocol wins whenever the mouse answers it.
    if (const auto extended = response(razer::extendedPollingQuery())) {
        if (const auto raw = razer::extendedRaw(*extended)) {
            learnPollingProtocol(PollingProtocol::extended);
            return {extended, raw, razer::extendedPollingRate(*raw)};
        }
    }
    if (legacyRate) {
        learnPollingProtocol(PollingProtocol::legacy);
        return {legacy, legacyRaw, legacyRate};
    }
    return {legacy, std::nullopt, std::nullopt};
}

std::vector<std::int64_t> RazerMouseDriver::pollingRateOptions() const {
    if (pollingRateOverride_ && !pollingRateOverride_->empty()) return *pollingRateOverride_;
    switch (pollingProtocol()) {
        case PollingProtocol::unknown:
            return {};
        case PollingProtocol::legacy:
            return razer::legacyPollingOptions();
        case PollingProtocol::extended:
            return razer::extendedPollingOptions();
    }
    return {};
}

std::optional<std::uint8_t> RazerMouseDriver::pollingRateValue(std::int64_t hz) const {
    if (pollingProtocol() == PollingProtocol::extended) return razer::extendedPollingRaw(hz);
    return razer::legacyPollingRaw(hz);
}

bool RazerMouseDriver::writePollingRaw(std::uint8_t raw) {
    const auto command = pollingProtocol() == PollingProtocol::extended
                             ? razer::extendedPollingWrite(raw)
                             : razer::legacyPollingWrite(raw);
    return response(command).has_value();
}

bool RazerMouseDriver::setPollingRate(std::int64_t hz) {
    const auto options = pollingRateOptions();
    if (std::find(options.begin(), options.end(), hz) == options.end()) return false;
    const auto raw = pollingRateValue(hz);
    if (!raw || !writePollingRaw(*raw)) return false;
    const double now = clock_.now();
    std::lock_guard lock(metricsLock_);
    cachedPollingRate_ = hz;
    lastPollingRateAttempt_ = now;
    pollingRateRetry_.recordSuccess();
    connectionRetry_.recordSuccess();
    lastTransportAttempt_ = now;
    return true;
}

MouseDriverVerificationResult RazerMouseDriver::verifyPollingRoundTrip() {
    using R = MouseDriverVerificationResult;
    log_->append(ProbeLog::Direction::note, "verify polling rate round trip");
    const auto before = readPollingRate();
    if (!before.raw || !before.hz) return R::unavailable;
    if (!writePollingRaw(*before.raw)) return R::rejected;
    const auto after = readPollingRate();
    return after.raw == before.raw ? R::confirmed : R::rejected;
}

}  // namespace clikora
