#include "platform/sim/mice/SimHidppReceiver.h"

namespace clikora::platform::sim {

namespace {

constexpr std::uint8_t kErrorSubID = 0x8F;

// A HID++ 1.0 error: the sub id and address of the request, then the code; a short report
// without its id byte.
SimInputReport error10(const Bytes& frame, std::uint8_t code) {
    return {kHidppShortID, {frame[1], kErrorSubID, frame[2], frame[3], code, 0x00}};
}

}  // namespace

void SimHidppReceiver::pair(int slot, std::shared_ptr<SimHidppMouse> mouse) {
    if (slot < 1 || slot > kSlots) return;
    std::lock_guard lock(mutex_);
    slots_[std::size_t(slot - 1)].mouse = std::move(mouse);
}

void SimHidppReceiver::setAsleep(int slot, bool asleep) {
    if (slot < 1 || slot > kSlots) return;
    std::lock_guard lock(mutex_);
    slots_[std::size_t(slot - 1)].asleep = asleep;
}

void SimHidppReceiver::setSilent(int slot, bool silent) {
    if (slot < 1 || slot > kSlots) return;
    std::lock_guard lock(mutex_);
    slots_[std::size_t(slot - 1)].silent = silent;
}

void SimHidppReceiver::setNoise(bool noisy) {
    std::lock_guard lock(mutex_);
    noisy_ = noisy;
}

HidStatus SimHidppReceiver::reportWritten(HidReportType type, std::uint32_t reportID,
                                          const Bytes& report,
                                          std::vector<SimInputReport>& replies) {
    if (type != HidReportType::output || reportID != kHidppLongID) return HidStatus::success;
    if (report.size() < kHidppLongLength || report[0] != kHidppLongID) return HidStatus::success;
    const std::uint8_t index = report[1];
    Slot slot;
    bool noisy;
    {
        std::lock_guard lock(mutex_);
        noisy = noisy_;
        if (index >= 1 && index <= kSlots) slot = slots_[index - 1];
    }
    if (noisy) replies = SimHidppMouse::noiseAround(report);
    if (index == 0xFF) {
        // The receiver itself has no HID++ 2.0 feature table.
        replies.push_back(error10(report, kInvalidSubID));
    } else if (index < 1 || index > kSlots || !slot.mouse) {
        replies.push_back(error10(report, kUnknownDevice));
    } else if (slot.silent) {
        // nothing
    } else if (slot.asleep) {
        replies.push_back(error10(report, kResourceError));
    } else if (auto reply = slot.mouse->answer(report)) {
        replies.push_back(std::move(*reply));
    }
    return HidStatus::success;
}

}  // namespace clikora::platform::sim
