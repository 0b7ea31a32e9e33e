#include "drivers/steelseries/SteelSeriesProtocol.h"

#include <algorithm>

namespace clikora {

namespace {

constexpr std::uint8_t kDpiMarker = 0x42;
constexpr std::int64_t kReadDpiStep = 100;

// Mice distinguish two stages: a stage number of 2 or more is the second.
std::int64_t stageIndexOf(std::uint8_t stageNumber) {
    return std::clamp<std::int64_t>(std::int64_t{stageNumber} - 1, 0, 1);
}

class Version1 final : public SteelSeriesProtocol {
public:
    std::int64_t version() const override { return 1; }
    std::size_t frameSize() const override { return 32; }
    std::uint8_t handshakeCommand() const override { return 0x10; }
    std::optional<std::uint8_t> settingsCommand() const override { return std::nullopt; }

protected:
    bool codesDpiByListPosition() const override { return true; }
    DpiLayout dpiLayout() const override { return {0x03, 2, 3, std::nullopt}; }
    std::uint8_t pollingRateCommand() const override { return 0x04; }
    std::optional<std::uint8_t> pollingRateCode(std::int64_t hz) const override {
        switch (hz) {
            case 1000:
                return 1;
            case 500:
                return 2;
            case 250:
                return 3;
            case 125:
                return 4;
            default:
                return std::nullopt;
        }
    }
    std::uint8_t saveCommand() const override { return 0x09; }
};

class Version2 final : public SteelSeriesProtocol {
public:
    std::int64_t version() const override { return 2; }
    std::size_t frameSize() const override { return 64; }
    std::uint8_t handshakeCommand() const override { return 0x90; }
    std::optional<std::uint8_t> settingsCommand() const override { return 0x92; }
    // Byte 1 is the active stage (1-based); each stage's DPI code follows at 2 + 2 * index.
    std::optional<SteelSeriesSettings> decodeSettings(const platform::Bytes& reply) const override {
        if (reply.size() < 2) return std::nullopt;
        SteelSeriesSettings settings{stageIndexOf(reply[1]), std::nullopt};
        const auto codeAt = static_cast<std::size_t>(2 + 2 * settings.stageIndex);
        if (codeAt < reply.size()) settings.dpi = (std::int64_t{reply[codeAt]} + 1) * kReadDpiStep;
        return settings;
    }

protected:
    DpiLayout dpiLayout() const override { return {0x53, 3, 4, 7}; }
    std::uint8_t pollingRateCommand() const override { return 0x54; }
    std::uint8_t saveCommand() const override { return 0x59; }
};

class Version3 final : public SteelSeriesProtocol {
public:
    std::int64_t version() const override { return 3; }
    std::size_t frameSize() const override { return 64; }
    std::uint8_t handshakeCommand() const override { return 0x10; }
    std::optional<std::uint8_t> settingsCommand() const override { return 0x16; }
    // Byte 0 is the active stage (1-based); the reply carries no DPI.
    std::optional<SteelSeriesSettings> decodeSettings(const platform::Bytes& reply) const override {
        if (reply.empty()) return std::nullopt;
        return SteelSeriesSettings{stageIndexOf(reply[0]), std::nullopt};
    }

protected:
    DpiLayout dpiLayout() const override { return {0x03, 3, 4, 6}; }
    std::uint8_t pollingRateCommand() const override { return 0x04; }
    std::uint8_t saveCommand() const override { return 0x09; }
};

const Version1 kVersion1;
const Version2 kVersion2;
const Version3 kVersion3;

}  // namespace

const SteelSeriesProtocol* SteelSeriesProtocol::forVersion(std::int64_t version) {
    switch (version) {
        case 1:
            return &kVersion1;
        case 2:
            return &kVersion2;
        case 3:
            return &kVersion3;
        default:
            return nullptr;
    }
}

std::optional<SteelSeriesSettings> SteelSeriesProtocol::decodeSettings(
    const platform::Bytes&) const {
    return std::nullopt;
}

platform::Bytes SteelSeriesProtocol::frame(std::uint8_t command) const {
    platform::Bytes bytes(frameSize(), 0);
    bytes[1] = command;
    return bytes;
}

std::optional<std::uint8_t> SteelSeriesProtocol::dpiCode(
    std::int64_t dpi, std::optional<std::int64_t> step,
    const std::vector<std::int64_t>& options) const {
    std::int64_t code;
    if (step) {
        // A catalog step of 0 or less would divide by zero or invert the scale.
        if (*step <= 0) return std::nullopt;
        code = dpi / *step - 1;
    } else if (codesDpiByListPosition()) {
        const auto found = std::find(options.begin(), options.end(), dpi);
        if (found == options.end()) return std::nullopt;
        code = static_cast<std::int64_t>(options.end() - found);
    } else {
        return std::nullopt;
    }
    if (code < 0 || code > 0xFF) return std::nullopt;
    return static_cast<std::uint8_t>(code);
}

std::optional<platform::Bytes> SteelSeriesProtocol::dpiFrame(
    std::int64_t stageIndex, std::int64_t dpi, std::optional<std::int64_t> step,
    const std::vector<std::int64_t>& options) const {
    const auto code = dpiCode(dpi, step, options);
    if (!code) return std::nullopt;
    const auto layout = dpiLayout();
    auto bytes = frame(layout.command);
    bytes[layout.stageOffset] =
        static_cast<std::uint8_t>(std::clamp<std::int64_t>(stageIndex, 0, 1) + 1);
    bytes[layout.codeOffset] = *code;
    if (layout.markerOffset) bytes[*layout.markerOffset] = kDpiMarker;
    return bytes;
}

std::optional<std::uint8_t> SteelSeriesProtocol::pollingRateCode(std::int64_t hz) const {
    // The report interval in milliseconds; 1 and 2 Hz would not fit the byte.
    const std::int64_t interval = 1000 / hz;
    if (interval > 0xFF) return std::nullopt;
    return static_cast<std::uint8_t>(interval);
}

std::optional<platform::Bytes> SteelSeriesProtocol::pollingRateFrame(std::int64_t hz) const {
    if (hz <= 0 || 1000 % hz != 0) return std::nullopt;
    const auto code = pollingRateCode(hz);
    if (!code) return std::nullopt;
    auto bytes = frame(pollingRateCommand());
    bytes[3] = *code;
    return bytes;
}

}  // namespace clikora
