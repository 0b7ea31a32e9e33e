#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sim/HidProtocolModel.h"
#include "platform/sim/SimHidBus.h"

namespace clikora::platform::sim {

// A Razer mouse answering its 90-byte feature report, seen from the mouse: it takes a request
// frame, checks it, acts on it and keeps the answer until the host reads it. A request with
// another transaction id than its own is ignored, as real mice do. Cabled or behind a wireless
// receiver; an older firmware with the three-rate polling commands or a newer one with the
// eight-rate commands.
class SimRazerMouse final : public HidProtocolModel {
public:
    enum class Link { cable, receiver };
    enum class PollingCommands { legacy, extended };

    struct Stage {
        std::uint8_t id = 0;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        bool operator==(const Stage&) const = default;
    };

    struct Setup {
        std::uint8_t transactionID = 0x1F;
        Link link = Link::cable;
        PollingCommands polling = PollingCommands::legacy;
        std::uint16_t pollingRateHz = 1000;
        std::vector<Stage> stages{{1, 400, 400}, {2, 800, 800}, {3, 1600, 1600}};
        std::uint8_t activeStage = 2;      // counted from 1
        std::uint8_t batteryLevel = 0xCC;  // 0 to 255; a receiver's mouse only
        std::uint16_t maxDPI = 26000;
    };

    // What goes wrong with the next exchanges.
    enum class Fault {
        badChecksum,         // the answer's checksum is off by one bit
        busy,                // answers "busy" without doing anything
        failure,             // answers "failed"
        notSupported,        // answers "not supported"
        wrongTransactionID,  // answers under another transaction id
        failingSet,          // the write of the request fails
        failingGet,          // the read of the answer fails
    };
    static constexpr int kAlways = -1;

    // Report sizes and the vendor's numbers for a mouse of this kind, to plug on a bus.
    static VirtualHidDeviceDescription description(std::int64_t productID, std::string product,
                                                   std::int64_t locationID);

    explicit SimRazerMouse(Setup setup);

    HidStatus reportWritten(HidReportType type, std::uint32_t reportID, const Bytes& report,
                            std::vector<SimInputReport>& replies) override;
    HidStatus reportRead(HidReportType type, std::uint32_t reportID, Bytes& report) override;

    // The fault hits the next `times` exchanges (kAlways: until cleared); with a command
    // (class, id), only exchanges of that command.
    void inject(Fault fault, int times = kAlways,
                std::optional<std::pair<std::uint8_t, std::uint8_t>> command = std::nullopt);
    void clearFaults();
    // A receiver whose mouse is switched off or out of range answers for the mouse "timed out".
    void setMouseLinked(bool linked);

    std::vector<Stage> stages() const;
    std::uint8_t activeStage() const;
    Stage currentDPI() const;
    std::uint16_t pollingRateHz() const;
    void setBatteryLevel(std::uint8_t level);

private:
    using Frame = std::array<std::uint8_t, 90>;
    struct Injected {
        Fault fault;
        int times;
        std::optional<std::pair<std::uint8_t, std::uint8_t>> command;
    };

    std::optional<Fault> takeFault(std::uint8_t commandClass, std::uint8_t commandID);
    std::uint8_t answer(const Frame& request, Frame& reply);
    std::uint8_t answerStageTableWrite(const std::uint8_t* arguments);

    mutable std::mutex mutex_;
    Setup setup_;
    Stage current_;
    bool linked_ = true;
    std::vector<Injected> faults_;
    std::optional<Fault> readFault_;
    Frame pending_{};
};

// The demo mode's Razer mouse: a DeathAdder V3 Pro behind its wireless receiver.
void plugDemoRazerMouse(SimHidBus& bus);

}  // namespace clikora::platform::sim
