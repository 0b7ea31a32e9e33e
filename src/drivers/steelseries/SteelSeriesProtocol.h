#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/PropertyValue.h"

namespace clikora {

// What a settings reply says: the 0-based active DPI stage (0 or 1) and, where the version
// reports it, that stage's DPI.
struct SteelSeriesSettings {
    std::int64_t stageIndex = 0;
    std::optional<std::int64_t> dpi;
    bool operator==(const SteelSeriesSettings&) const = default;
};

// The commands of one SteelSeries protocol version, as pure functions from values to output
// frames and from replies to values. Every frame starts with the report id 0, then the command;
// bytes a command does not set are 0.
class SteelSeriesProtocol {
public:
    virtual ~SteelSeriesProtocol() = default;

    // The versions with commands are 1, 2 and 3; any other has none.
    static const SteelSeriesProtocol* forVersion(std::int64_t version);

    virtual std::int64_t version() const = 0;
    virtual std::size_t frameSize() const = 0;
    virtual std::uint8_t handshakeCommand() const = 0;
    // None where the mouse cannot be read (version 1).
    virtual std::optional<std::uint8_t> settingsCommand() const = 0;
    // Any bytes in; none when the reply is too short to say anything.
    virtual std::optional<SteelSeriesSettings> decodeSettings(const platform::Bytes& reply) const;

    // The byte the mouse takes for a DPI value: with a step, DPI / step - 1; without one, the
    // position counted from the end of the mouse's DPI list where the version encodes it that
    // way. None when the code does not fit a byte, for a step that is not positive, or for a
    // value the list lacks.
    std::optional<std::uint8_t> dpiCode(std::int64_t dpi, std::optional<std::int64_t> step,
                                        const std::vector<std::int64_t>& options) const;
    std::optional<platform::Bytes> dpiFrame(std::int64_t stageIndex, std::int64_t dpi,
                                            std::optional<std::int64_t> step,
                                            const std::vector<std::int64_t>& options) const;
    // None unless the rate divides 1000 and the version has a code for it.
    std::optional<platform::Bytes> pollingRateFrame(std::int64_t hz) const;
    platform::Bytes saveFrame() const { return frame(saveCommand()); }
    // A frame of this version's size carrying only a command.
    platform::Bytes frame(std::uint8_t command) const;

protected:
    virtual bool codesDpiByListPosition() const { return false; }
    // Where the stage number and the DPI code go, and the fixed marker byte if any.
    struct DpiLayout {
        std::uint8_t command;
        std::size_t stageOffset;
        std::size_t codeOffset;
        std::optional<std::size_t> markerOffset;
    };
    virtual DpiLayout dpiLayout() const = 0;
    virtual std::uint8_t pollingRateCommand() const = 0;
    // The byte for a rate that divides 1000, or none.
    virtual std::optional<std::uint8_t> pollingRateCode(std::int64_t hz) const;
    virtual std::uint8_t saveCommand() const = 0;
};

}  // namespace clikora
