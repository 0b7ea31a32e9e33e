#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/HidProtocolModel.h"
#include "platform/sim/SimHidBus.h"

namespace clikora::platform::sim {

// A SteelSeries mouse on its vendor interface, from the mouse's side: it takes output reports
// in protocol version 1 (32 bytes), 2 or 3 (64 bytes), keeps two DPI stages and a report
// interval, commits them on a save command and answers the firmware and settings queries with
// input reports. Switches make it misbehave the ways real mice do.
class SimSteelSeriesMouse final : public HidProtocolModel {
public:
    static constexpr std::uint16_t kVendorID = 0x1038;

    // Version 1 mice turn a DPI byte into a value by a step or, with `dpiList`, by position from
    // the list's end; later versions always count in hundreds.
    explicit SimSteelSeriesMouse(int version, std::int64_t dpiStep = 100,
                                 std::vector<std::int64_t> dpiList = {});

    // The command interface of a mouse of this version: SteelSeries ids and a vendor collection
    // with the version's report size.
    static VirtualHidDeviceDescription commandInterface(int version, std::int64_t productID,
                                                        std::int64_t locationID,
                                                        std::string productName);
    // The pointer interface beside it, as a Rival 310's was recorded.
    static VirtualHidDeviceDescription pointerInterface(std::int64_t productID,
                                                        std::int64_t locationID,
                                                        std::string productName);

    HidStatus reportWritten(HidReportType type, std::uint32_t reportID, const Bytes& report,
                            std::vector<SimInputReport>& replies) override;

    int version() const { return version_; }
    // The mouse's live state and what it saved.
    std::int64_t stageDpi(std::size_t stageIndex) const;
    std::int64_t savedStageDpi(std::size_t stageIndex) const;
    std::size_t activeStage() const;
    void setActiveStage(std::size_t stageIndex);
    void setStageDpi(std::size_t stageIndex, std::int64_t dpi);
    std::int64_t pollingRateHz() const;
    int saveCount() const;

    // Faults. A silent mouse takes every frame and answers none.
    void setSilent(bool silent);
    // Every answer comes with this many bytes instead (cut short or padded with zeros).
    void setReplyLength(std::optional<std::size_t> length);
    // Before each answer, `count` unrelated reports (a flood when there are many).
    void setStrayReports(std::size_t count, Bytes report);
    // The mouse takes DPI frames without changing anything.
    void setIgnoresDpiWrites(bool ignores);

private:
    void dispatch(const Bytes& frame, std::vector<SimInputReport>& replies);
    void answer(Bytes reply, std::vector<SimInputReport>& replies) const;
    void setDpiFromCode(std::size_t stageNumber, std::uint8_t code);
    Bytes firmwareReply() const;
    Bytes settingsReply() const;
    std::size_t outputSize() const { return version_ == 1 ? 32 : 64; }

    const int version_;
    const std::int64_t dpiStep_;
    const std::vector<std::int64_t> dpiList_;

    mutable std::mutex mutex_;
    std::array<std::int64_t, 2> stageDpi_{800, 1600};
    std::array<std::int64_t, 2> savedStageDpi_{800, 1600};
    std::size_t activeStage_ = 0;
    std::int64_t intervalMs_ = 1;
    int saveCount_ = 0;
    bool silent_ = false;
    std::optional<std::size_t> replyLength_;
    std::size_t strayCount_ = 0;
    Bytes strayReport_;
    bool ignoresDpiWrites_ = false;
};

// Plugs a mouse of `model`'s version into the bus.
std::shared_ptr<VirtualHidDevice> plugSimSteelSeriesMouse(
    SimHidBus& bus, const std::shared_ptr<SimSteelSeriesMouse>& model, std::int64_t productID,
    std::int64_t locationID, std::string productName = "SteelSeries Mouse");

// The demo mode's SteelSeries mouse: a Rival 310 speaking version 2.
void plugDemoSteelSeriesMouse(SimHidBus& bus);

}  // namespace clikora::platform::sim
