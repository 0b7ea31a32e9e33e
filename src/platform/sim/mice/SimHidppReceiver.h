#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "platform/sim/mice/SimHidppMouse.h"

namespace clikora::platform::sim {

// A wireless receiver with six pairing slots. It routes each request by its device index to
// the mouse paired there; itself it speaks only HID++ 1.0, so requests to it, to empty slots
// and to sleeping mice come back as HID++ 1.0 errors.
class SimHidppReceiver final : public HidProtocolModel {
public:
    static constexpr int kSlots = 6;
    // HID++ 1.0 error codes.
    static constexpr std::uint8_t kInvalidSubID = 0x01;
    static constexpr std::uint8_t kUnknownDevice = 0x08;
    static constexpr std::uint8_t kResourceError = 0x09;

    HidStatus reportWritten(HidReportType type, std::uint32_t reportID, const Bytes& report,
                            std::vector<SimInputReport>& replies) override;

    // Slots are 1 to 6; others are ignored.
    void pair(int slot, std::shared_ptr<SimHidppMouse> mouse);
    // A sleeping mouse stays paired; the receiver answers for it that it cannot reach it.
    void setAsleep(int slot, bool asleep);
    // Nothing at all comes back for the slot.
    void setSilent(int slot, bool silent);
    void setNoise(bool noisy);

private:
    struct Slot {
        std::shared_ptr<SimHidppMouse> mouse;
        bool asleep = false;
        bool silent = false;
    };
    std::mutex mutex_;
    std::array<Slot, kSlots> slots_;
    bool noisy_ = false;
};

}  // namespace clikora::platform::sim
