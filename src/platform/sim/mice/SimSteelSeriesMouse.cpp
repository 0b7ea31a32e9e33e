#include "platform/sim/mice/SimSteelSeriesMouse.h"

#include <algorithm>

#include "platform/sim/SimReportDescriptors.h"

namespace clikora::platform::sim {

namespace {

constexpr std::uint8_t kMarker = 0x42;
constexpr std::uint8_t kFirmwareMajor = 1;
constexpr std::uint8_t kFirmwareMinor = 37;
constexpr std::size_t kSettingsReplySize = 64;

// What each version's commands mean to the mouse.
struct Commands {
    std::uint8_t firmware;
    std::optional<std::uint8_t> settings;
    std::uint8_t dpi;
    std::uint8_t rate;
    std::uint8_t save;
};

Commands commandsOf(int version) {
    switch (version) {
        case 1:
            return {0x10, std::nullopt, 0x03, 0x04, 0x09};
        case 2:
            return {0x90, 0x92, 0x53, 0x54, 0x59};
        default:
            return {0x10, 0x16, 0x03, 0x04, 0x09};
    }
}

}  // namespace

SimSteelSeriesMouse::SimSteelSeriesMouse(int version, std::int64_t dpiStep,
                                         std::vector<std::int64_t> dpiList)
    : version_(std::clamp(version, 1, 3)),
      dpiStep_(dpiStep > 0 ? dpiStep : 100),
      dpiList_(std::move(dpiList)) {}

VirtualHidDeviceDescription SimSteelSeriesMouse::commandInterface(int version,
                                                                  std::int64_t productID,
                                                                  std::int64_t locationID,
                                                                  std::string productName) {
    return describedSimDevice(steelSeriesCommandReportDescriptor(version == 1 ? 32 : 64),
                              {{"VendorID", std::int64_t{kVendorID}},
                               {"ProductID", productID},
                               {"Product", std::move(productName)},
                               {"LocationID", locationID},
                               {"Transport", "USB"}});
}

VirtualHidDeviceDescription SimSteelSeriesMouse::pointerInterface(std::int64_t productID,
                                                                  std::int64_t locationID,
                                                                  std::string productName) {
    return describedSimDevice(recordedReportDescriptor("steelseries-rival310-pointer-if"),
                              {{"VendorID", std::int64_t{kVendorID}},
                               {"ProductID", productID},
                               {"Product", std::move(productName)},
                               {"LocationID", locationID},
                               {"Transport", "USB"}});
}

HidStatus SimSteelSeriesMouse::reportWritten(HidReportType type, std::uint32_t reportID,
                                             const Bytes& report,
                                             std::vector<SimInputReport>& replies) {
    if (type != HidReportType::output || reportID != 0) return HidStatus::unsupported;
    // Byte 0 is the unnumbered report's id; the endpoint takes no more than its size.
    if (report.size() < 2 || report.size() > outputSize()) return HidStatus::error;
    std::lock_guard lock(mutex_);
    dispatch(report, replies);
    return HidStatus::success;
}

void SimSteelSeriesMouse::dispatch(const Bytes& frame, std::vector<SimInputReport>& replies) {
    const auto commands = commandsOf(version_);
    const std::uint8_t command = frame[1];
    auto at = [&](std::size_t offset) -> std::uint8_t {
        return offset < frame.size() ? frame[offset] : 0;
    };
    if (command == commands.firmware) {
        answer(firmwareReply(), replies);
    } else if (commands.settings && command == *commands.settings) {
        answer(settingsReply(), replies);
    } else if (command == commands.dpi) {
        // Version 1 puts the stage right after the command; later ones leave a byte free and
        // check a marker after the value.
        if (version_ == 1) {
            setDpiFromCode(at(2), at(3));
        } else if (at(version_ == 2 ? 7 : 6) == kMarker) {
            setDpiFromCode(at(3), at(4));
        }
    } else if (command == commands.rate) {
        const std::uint8_t code = at(3);
        if (version_ == 1) {
            static constexpr std::int64_t kIntervals[] = {1, 2, 4, 8};
            if (code >= 1 && code <= 4) intervalMs_ = kIntervals[code - 1];
        } else if (code >= 1) {
            intervalMs_ = code;
        }
    } else if (command == commands.save) {
        savedStageDpi_ = stageDpi_;
        ++saveCount_;
    }
    // Anything else is not this mouse's command: it stays quiet.
}

void SimSteelSeriesMouse::setDpiFromCode(std::size_t stageNumber, std::uint8_t code) {
    if (ignoresDpiWrites_ || stageNumber < 1 || stageNumber > 2) return;
    std::int64_t dpi;
    if (version_ == 1 && !dpiList_.empty()) {
        // The list's last value has code 1, its first the list's length.
        if (code < 1 || code > dpiList_.size()) return;
        dpi = dpiList_[dpiList_.size() - code];
    } else {
        dpi = (std::int64_t{code} + 1) * (version_ == 1 ? dpiStep_ : 100);
    }
    stageDpi_[stageNumber - 1] = dpi;
}

Bytes SimSteelSeriesMouse::firmwareReply() const {
    return {kFirmwareMinor, kFirmwareMajor};
}

Bytes SimSteelSeriesMouse::settingsReply() const {
    Bytes reply(kSettingsReplySize, 0);
    const auto stageNumber = static_cast<std::uint8_t>(activeStage_ + 1);
    if (version_ == 2) {
        reply[1] = stageNumber;
        for (std::size_t stage = 0; stage < 2; ++stage) {
            reply[2 + 2 * stage] = static_cast<std::uint8_t>(
                std::clamp<std::int64_t>(stageDpi_[stage] / 100 - 1, 0, 0xFF));
        }
    } else {
        reply[0] = stageNumber;
    }
    return reply;
}

void SimSteelSeriesMouse::answer(Bytes reply, std::vector<SimInputReport>& replies) const {
    if (silent_) return;
    if (replyLength_) reply.resize(*replyLength_, 0);
    for (std::size_t i = 0; i < strayCount_; ++i) replies.push_back({0, strayReport_});
    replies.push_back({0, std::move(reply)});
}

std::int64_t SimSteelSeriesMouse::stageDpi(std::size_t stageIndex) const {
    std::lock_guard lock(mutex_);
    return stageDpi_.at(stageIndex);
}

std::int64_t SimSteelSeriesMouse::savedStageDpi(std::size_t stageIndex) const {
    std::lock_guard lock(mutex_);
    return savedStageDpi_.at(stageIndex);
}

std::size_t SimSteelSeriesMouse::activeStage() const {
    std::lock_guard lock(mutex_);
    return activeStage_;
}

void SimSteelSeriesMouse::setActiveStage(std::size_t stageIndex) {
    std::lock_guard lock(mutex_);
    activeStage_ = std::min<std::size_t>(stageIndex, 1);
}

void SimSteelSeriesMouse::setStageDpi(std::size_t stageIndex, std::int64_t dpi) {
    std::lock_guard lock(mutex_);
    stageDpi_.at(stageIndex) = dpi;
}

std::int64_t SimSteelSeriesMouse::pollingRateHz() const {
    std::lock_guard lock(mutex_);
    return 1000 / intervalMs_;
}

int SimSteelSeriesMouse::saveCount() const {
    std::lock_guard lock(mutex_);
    return saveCount_;
}

void SimSteelSeriesMouse::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void SimSteelSeriesMouse::setReplyLength(std::optional<std::size_t> length) {
    std::lock_guard lock(mutex_);
    replyLength_ = length;
}

void SimSteelSeriesMouse::setStrayReports(std::size_t count, Bytes report) {
    std::lock_guard lock(mutex_);
    strayCount_ = count;
    strayReport_ = std::move(report);
}

void SimSteelSeriesMouse::setIgnoresDpiWrites(bool ignores) {
    std::lock_guard lock(mutex_);
    ignoresDpiWrites_ = ignores;
}

std::shared_ptr<VirtualHidDevice> plugSimSteelSeriesMouse(
    SimHidBus& bus, const std::shared_ptr<SimSteelSeriesMouse>& model, std::int64_t productID,
    std::int64_t locationID, std::string productName) {
    auto device = bus.plug(SimSteelSeriesMouse::commandInterface(
        model->version(), productID, locationID, std::move(productName)));
    device->setModel(model);
    return device;
}

void plugDemoSteelSeriesMouse(SimHidBus& bus) {
    constexpr std::int64_t kProductID = 0x1720;
    constexpr std::int64_t kLocationID = 0x14300000;
    // The pointer interface the system lists as the mouse; the commands go to its vendor
    // interface at the same location.
    bus.plug(
        SimSteelSeriesMouse::pointerInterface(kProductID, kLocationID, "SteelSeries Rival 310"));
    plugSimSteelSeriesMouse(bus, std::make_shared<SimSteelSeriesMouse>(2), kProductID, kLocationID,
                            "SteelSeries Rival 310");
}

}  // namespace clikora::platform::sim
