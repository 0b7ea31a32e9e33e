#include "platform/sim/mice/SimRazerMouse.h"

#include <algorithm>

#include "platform/sim/SimReportDescriptors.h"

namespace clikora::platform::sim {

namespace {

// The mouse's view of its report.
enum Offset : std::size_t {
    kStatus = 0,
    kTransaction = 1,
    kDataSize = 5,
    kClass = 6,
    kCommand = 7,
    kArguments = 8,
    kCrc = 88,
};
constexpr std::size_t kFrameSize = 90;

enum Status : std::uint8_t {
    kNew = 0x00,
    kBusy = 0x01,
    kDone = 0x02,
    kFailed = 0x03,
    kTimedOut = 0x04,
    kUnsupported = 0x05,
};

constexpr std::size_t kStagesHeld = 5;
constexpr std::size_t kStageBytes = 7;
constexpr std::uint16_t kLowestDPI = 100;

struct RateCode {
    std::uint16_t hz;
    std::uint8_t code;
};
constexpr RateCode kThreeRates[] = {{125, 0x08}, {500, 0x02}, {1000, 0x01}};
constexpr RateCode kEightRates[] = {{125, 0x40},  {250, 0x20},  {500, 0x10}, {1000, 0x08},
                                    {2000, 0x04}, {4000, 0x02}, {8000, 0x01}};

template <std::size_t N>
std::optional<std::uint8_t> codeFor(const RateCode (&table)[N], std::uint16_t hz) {
    for (const auto& entry : table) {
        if (entry.hz == hz) return entry.code;
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::uint16_t> rateFor(const RateCode (&table)[N], std::uint8_t code) {
    for (const auto& entry : table) {
        if (entry.code == code) return entry.hz;
    }
    return std::nullopt;
}

std::uint8_t crcOf(const std::uint8_t* frame) {
    std::uint8_t crc = 0;
    for (std::size_t i = 2; i < kCrc; ++i) crc ^= frame[i];
    return crc;
}

void putWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = std::uint8_t(value >> 8);
    at[1] = std::uint8_t(value & 0xFF);
}

std::uint16_t word(const std::uint8_t* at) {
    return std::uint16_t(at[0] << 8 | at[1]);
}

}  // namespace

VirtualHidDeviceDescription SimRazerMouse::description(std::int64_t productID, std::string product,
                                                       std::int64_t locationID) {
    // A Razer pointer interface with its 90-byte vendor feature report, as recorded.
    return describedSimDevice(
        recordedReportDescriptor("razer-blade17-if2-mouse-with-90byte-feature"),
        {{"VendorID", 0x1532},
         {"ProductID", productID},
         {"Product", std::move(product)},
         {"Manufacturer", "Razer"},
         {"Transport", "USB"},
         {"LocationID", locationID}});
}

SimRazerMouse::SimRazerMouse(Setup setup) : setup_(std::move(setup)) {
    if (setup_.stages.size() > kStagesHeld) setup_.stages.resize(kStagesHeld);
    const std::size_t active = setup_.activeStage;
    if (active >= 1 && active <= setup_.stages.size()) current_ = setup_.stages[active - 1];
}

void SimRazerMouse::inject(Fault fault, int times,
                           std::optional<std::pair<std::uint8_t, std::uint8_t>> command) {
    if (times == 0) return;
    std::lock_guard lock(mutex_);
    faults_.push_back({fault, times, command});
}

void SimRazerMouse::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    readFault_.reset();
}

void SimRazerMouse::setMouseLinked(bool linked) {
    std::lock_guard lock(mutex_);
    linked_ = linked;
}

std::vector<SimRazerMouse::Stage> SimRazerMouse::stages() const {
    std::lock_guard lock(mutex_);
    return setup_.stages;
}

std::uint8_t SimRazerMouse::activeStage() const {
    std::lock_guard lock(mutex_);
    return setup_.activeStage;
}

SimRazerMouse::Stage SimRazerMouse::currentDPI() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::uint16_t SimRazerMouse::pollingRateHz() const {
    std::lock_guard lock(mutex_);
    return setup_.pollingRateHz;
}

void SimRazerMouse::setBatteryLevel(std::uint8_t level) {
    std::lock_guard lock(mutex_);
    setup_.batteryLevel = level;
}

std::optional<SimRazerMouse::Fault> SimRazerMouse::takeFault(std::uint8_t commandClass,
                                                             std::uint8_t commandID) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->command && *it->command != std::pair{commandClass, commandID}) continue;
        const Fault fault = it->fault;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

HidStatus SimRazerMouse::reportWritten(HidReportType type, std::uint32_t reportID,
                                       const Bytes& report, std::vector<SimInputReport>&) {
    if (type != HidReportType::feature || reportID != 0) return HidStatus::unsupported;
    if (report.size() != kFrameSize) return HidStatus::error;
    Frame request;
    std::copy(report.begin(), report.end(), request.begin());

    std::lock_guard lock(mutex_);
    // Not addressed to this mouse: the last answer stays where it was.
    if (request[kTransaction] != setup_.transactionID) return HidStatus::success;

    const auto fault = takeFault(request[kClass], request[kCommand]);
    if (fault == Fault::failingSet) return HidStatus::error;
    readFault_.reset();
    if (fault == Fault::failingGet) readFault_ = fault;

    Frame reply = request;
    std::fill(reply.begin() + kCrc, reply.end(), 0);
    if (request[kStatus] != kNew || crcOf(request.data()) != request[kCrc]) {
        reply[kStatus] = kFailed;
    } else if (fault == Fault::busy) {
        reply[kStatus] = kBusy;
    } else if (fault == Fault::failure) {
        reply[kStatus] = kFailed;
    } else if (fault == Fault::notSupported) {
        reply[kStatus] = kUnsupported;
    } else {
        reply[kStatus] = answer(request, reply);
    }
    if (fault == Fault::wrongTransactionID) reply[kTransaction] ^= 0x40;
    reply[kCrc] = crcOf(reply.data());
    if (fault == Fault::badChecksum) reply[kCrc] ^= 0x01;
    pending_ = reply;
    return HidStatus::success;
}

HidStatus SimRazerMouse::reportRead(HidReportType type, std::uint32_t reportID, Bytes& report) {
    if (type != HidReportType::feature || reportID != 0) return HidStatus::unsupported;
    std::lock_guard lock(mutex_);
    if (readFault_) {
        readFault_.reset();
        return HidStatus::error;
    }
    if (report.size() < kFrameSize) return HidStatus::error;
    report.assign(pending_.begin(), pending_.end());
    return HidStatus::success;
}

// Fills the reply's arguments and answers its status.
std::uint8_t SimRazerMouse::answer(const Frame& request, Frame& reply) {
    const std::uint8_t commandClass = request[kClass], command = request[kCommand];
    const std::uint8_t* in = request.data() + kArguments;
    std::uint8_t* out = reply.data() + kArguments;
    const bool receiver = setup_.link == Link::receiver;
    const bool eightRates = setup_.polling == PollingCommands::extended;

    // The firmware query is the receiver's own; everything else goes over the air.
    if (commandClass == 0x00 && command == 0x81) {
        out[0] = 1;
        out[1] = 4;
        return kDone;
    }
    if (receiver && !linked_) return kTimedOut;

    switch (commandClass << 8 | command) {
        case 0x0780:  // battery level
            if (!receiver) return kUnsupported;
            out[0] = 0x00;
            out[1] = setup_.batteryLevel;
            return kDone;
        case 0x0485:  // current DPI
            putWord(out + 1, current_.x);
            putWord(out + 3, current_.y);
            out[5] = out[6] = 0;
            return kDone;
        case 0x0486: {  // stage table
            std::fill(out + 1, out + 80, 0);
            out[1] = setup_.activeStage;
            out[2] = std::uint8_t(setup_.stages.size());
            for (std::size_t i = 0; i < setup_.stages.size(); ++i) {
                std::uint8_t* stage = out + 3 + kStageBytes * i;
                stage[0] = setup_.stages[i].id;
                putWord(stage + 1, setup_.stages[i].x);
                putWord(stage + 3, setup_.stages[i].y);
            }
            return kDone;
        }
        case 0x0406:  // stage table write
            return answerStageTableWrite(in);
        case 0x0085: {  // three-rate polling read
            const auto code = codeFor(kThreeRates, setup_.pollingRateHz);
            if (!code) return kUnsupported;
            out[0] = *code;
            return kDone;
        }
        case 0x0005: {  // three-rate polling write
            const auto hz = rateFor(kThreeRates, in[0]);
            if (!hz) return kFailed;
            setup_.pollingRateHz = *hz;
            return kDone;
        }
        case 0x00C0: {  // eight-rate polling read
            if (!eightRates) return kUnsupported;
            out[0] = 0x00;
            out[1] = codeFor(kEightRates, setup_.pollingRateHz).value_or(0);
            reply[kDataSize] = 2;
            return kDone;
        }
        case 0x0040: {  // eight-rate polling write
            if (!eightRates) return kUnsupported;
            const auto hz = rateFor(kEightRates, in[1]);
            if (!hz) return kFailed;
            setup_.pollingRateHz = *hz;
            return kDone;
        }
        default:
            return kUnsupported;
    }
}

std::uint8_t SimRazerMouse::answerStageTableWrite(const std::uint8_t* in) {
    const std::size_t active = in[1], count = in[2];
    if (count == 0 || count > kStagesHeld || active == 0 || active > count) return kFailed;
    std::vector<Stage> stages;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* stage = in + 3 + kStageBytes * i;
        const Stage read{stage[0], word(stage + 1), word(stage + 3)};
        for (auto dpi : {read.x, read.y}) {
            if (dpi < kLowestDPI || dpi > setup_.maxDPI) return kFailed;
        }
        stages.push_back(read);
    }
    setup_.stages = std::move(stages);
    setup_.activeStage = std::uint8_t(active);
    current_ = setup_.stages[active - 1];
    return kDone;
}

void plugDemoRazerMouse(SimHidBus& bus) {
    SimRazerMouse::Setup setup;
    setup.link = SimRazerMouse::Link::receiver;
    setup.stages = {{1, 400, 400}, {2, 800, 800}, {3, 1600, 1600}, {4, 3200, 3200}};
    setup.activeStage = 2;
    auto device =
        bus.plug(SimRazerMouse::description(0x00B7, "Razer DeathAdder V3 Pro", 0x14200000));
    device->setModel(std::make_shared<SimRazerMouse>(std::move(setup)));
}

}  // namespace clikora::platform::sim
