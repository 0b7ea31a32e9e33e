#include "platform/sim/mice/SimHidppMouse.h"

#include <algorithm>

#include "support/Numeric.h"

namespace clikora::platform::sim {

namespace {

// The firmware's own view of the wire: offsets of a long report as it receives it.
constexpr std::size_t kAtIndex = 1;
constexpr std::size_t kAtFeature = 2;
constexpr std::size_t kAtFunction = 3;
constexpr std::size_t kAtParams = 4;
constexpr std::size_t kParams = 16;
constexpr std::uint8_t kDirectIndex = 0xFF;
// Bytes of the resolution table per page of the extended feature.
constexpr std::size_t kDpiPageBytes = 13;
constexpr std::uint8_t kProtocolMajor = 4;
constexpr std::uint8_t kProtocolMinor = 2;

std::int64_t be16(const Bytes& b, std::size_t at) {
    return at + 1 < b.size() ? (std::int64_t(b[at]) << 8 | b[at + 1]) : 0;
}

// A long report to the host, without its id byte as the platform delivers it.
SimInputReport longReport(std::uint8_t index, std::uint8_t b2, std::uint8_t b3,
                          const Bytes& payload) {
    Bytes bytes(kHidppLongLength - 1, 0);
    bytes[0] = index;
    bytes[1] = b2;
    bytes[2] = b3;
    std::copy_n(payload.begin(), std::min(payload.size(), kParams), bytes.begin() + 3);
    return {kHidppLongID, std::move(bytes)};
}

}  // namespace

SimHidppMouse::SimHidppMouse(SimHidppMouseSpec spec) : spec_(std::move(spec)) {
    table_.push_back(0x0000);
    table_.push_back(0x0001);
    for (auto feature : spec_.features) {
        if (std::find(table_.begin(), table_.end(), feature) == table_.end()) {
            table_.push_back(feature);
        }
    }
}

std::uint8_t SimHidppMouse::indexOf(std::uint16_t feature) const {
    std::lock_guard lock(mutex_);
    auto it = std::find(table_.begin(), table_.end(), feature);
    return it == table_.end() ? 0 : std::uint8_t(it - table_.begin());
}

std::optional<SimInputReport> SimHidppMouse::answer(const Bytes& frame) {
    if (frame.size() < kHidppLongLength || frame[0] != kHidppLongID) return std::nullopt;
    const std::uint8_t index = frame[kAtIndex];
    const std::uint8_t featureIndex = frame[kAtFeature];
    const std::uint8_t functionByte = frame[kAtFunction];
    const Bytes params(frame.begin() + kAtParams, frame.begin() + kAtParams + kParams);
    std::lock_guard lock(mutex_);
    if (featureIndex >= table_.size()) {
        return longReport(index, 0xFF, featureIndex, {functionByte, kInvalidFeatureIndex});
    }
    const std::uint16_t feature = table_[featureIndex];
    ++counts_[feature];
    if (silent_[feature]) return std::nullopt;
    if (auto failing = failing_.find(feature); failing != failing_.end()) {
        return longReport(index, 0xFF, featureIndex, {functionByte, failing->second});
    }
    std::uint8_t error = 0;
    auto payload = run(feature, std::uint8_t(functionByte >> 4), params, error);
    if (!payload) return longReport(index, 0xFF, featureIndex, {functionByte, error});
    return longReport(index, featureIndex, functionByte, *payload);
}

Bytes SimHidppMouse::dpiListBytes() const {
    if (spec_.rawDpiList) return *spec_.rawDpiList;
    Bytes list;
    for (const auto& range : spec_.dpiRanges) {
        list.push_back(highByte(range.first));
        list.push_back(lowByte(range.first));
        if (range.step > 0) {
            list.push_back(std::uint8_t(0xE0 | ((range.step >> 8) & 0x1F)));
            list.push_back(lowByte(range.step));
            list.push_back(highByte(range.last));
            list.push_back(lowByte(range.last));
        }
    }
    list.push_back(0);
    list.push_back(0);
    return list;
}

bool SimHidppMouse::dpiAllowed(std::int64_t value) const {
    for (const auto& range : spec_.dpiRanges) {
        if (range.step == 0 && value == range.first) return true;
        if (range.step > 0 && value >= range.first && value <= range.last &&
            (value - range.first) % range.step == 0) {
            return true;
        }
    }
    return false;
}

std::optional<Bytes> SimHidppMouse::run(std::uint16_t feature, std::uint8_t function,
                                        const Bytes& p, std::uint8_t& error) {
    error = kInvalidFunction;
    switch (feature) {
        case 0x0000:  // root
            if (function == 0) {
                const auto wanted = std::uint16_t(be16(p, 0));
                auto it = std::find(table_.begin(), table_.end(), wanted);
                if (it == table_.end()) return Bytes{0, 0, 0};
                return Bytes{std::uint8_t(it - table_.begin()), 0, 0};
            }
            if (function == 1) return Bytes{kProtocolMajor, kProtocolMinor, p[2]};
            return std::nullopt;
        case 0x0001:  // feature set
            if (function == 0) return Bytes{std::uint8_t(table_.size() - 1)};
            if (function == 1) {
                if (p[0] >= table_.size()) break;
                return Bytes{highByte(table_[p[0]]), lowByte(table_[p[0]]), 0, 0};
            }
            return std::nullopt;
        case 0x0003: {  // device information
            if (function != 0) return std::nullopt;
            Bytes info{1, 0x12, 0x34, 0x56, 0x78, 0x00, spec_.transports};
            for (auto id : spec_.modelIDs) {
                info.push_back(highByte(id));
                info.push_back(lowByte(id));
            }
            return info;
        }
        case 0x0005: {  // device name
            const Bytes name(spec_.name.begin(), spec_.name.end());
            if (function == 0) return Bytes{std::uint8_t(std::min<std::size_t>(name.size(), 255))};
            if (function == 1) {
                if (p[0] >= name.size()) break;
                return Bytes(name.begin() + p[0],
                             name.begin() + std::min(name.size(), p[0] + kParams));
            }
            if (function == 2) return Bytes{3};  // a mouse
            return std::nullopt;
        }
        case 0x1000:  // battery level
            if (function == 0) return Bytes{spec_.batteryPercent, 0, 0};
            return std::nullopt;
        case 0x1001:  // battery voltage
        case 0x1F20:  // analog measurement
            if (function == 0)
                return Bytes{highByte(spec_.batteryMillivolts), lowByte(spec_.batteryMillivolts),
                             0};
            return std::nullopt;
        case 0x1004:  // unified battery
            if (function == 0) return Bytes{0x0F, 0x02};
            if (function == 1) return Bytes{spec_.batteryPercent, 0x04, 0, 0};
            return std::nullopt;
        case 0x2201:  // adjustable resolution
            if (function == 0) return Bytes{1};
            if (p[0] != 0 && function <= 3) break;
            if (function == 1) {
                Bytes list{0};
                const auto table = dpiListBytes();
                list.insert(list.end(), table.begin(),
                            table.begin() + std::min(table.size(), kParams - 1));
                return list;
            }
            if (function == 2) {
                return Bytes{0, highByte(spec_.dpi), lowByte(spec_.dpi), highByte(spec_.defaultDpi),
                             lowByte(spec_.defaultDpi)};
            }
            if (function == 3) {
                const auto value = be16(p, 1);
                if (!dpiAllowed(value)) break;
                spec_.dpi = value;
                return Bytes{0, highByte(value), lowByte(value)};
            }
            return std::nullopt;
        case 0x2202:  // extended adjustable resolution
            if (function == 0) return Bytes{1};
            if (p[0] != 0 && function >= 1 && function <= 6) break;
            if (function == 1) {
                return Bytes{0, 0,
                             std::uint8_t((spec_.separateY ? 0x01 : 0) |
                                          (spec_.adjustableLiftOff ? 0x02 : 0))};
            }
            if (function == 2) {
                const auto table = dpiListBytes();
                const std::size_t from = std::size_t(p[2]) * kDpiPageBytes;
                Bytes page{0, p[1], p[2]};
                for (std::size_t i = from; i < from + kDpiPageBytes; ++i) {
                    page.push_back(i < table.size() ? table[i] : 0);
                }
                return page;
            }
            if (function == 5) {
                return Bytes{0,
                             highByte(spec_.dpi),
                             lowByte(spec_.dpi),
                             highByte(spec_.defaultDpi),
                             lowByte(spec_.defaultDpi),
                             highByte(spec_.separateY ? spec_.dpiY : spec_.dpi),
                             lowByte(spec_.separateY ? spec_.dpiY : spec_.dpi),
                             highByte(spec_.defaultDpi),
                             lowByte(spec_.defaultDpi),
                             spec_.liftOffDistance};
            }
            if (function == 6) {
                const auto x = be16(p, 1);
                if (!dpiAllowed(x)) break;
                spec_.dpi = x;
                if (spec_.separateY && be16(p, 3) != 0) spec_.dpiY = be16(p, 3);
                if (spec_.adjustableLiftOff) spec_.liftOffDistance = p[5];
                return Bytes(p.begin(), p.begin() + 6);
            }
            return std::nullopt;
        case 0x8060:  // report rate
            if (function == 0) return Bytes{spec_.rateIntervals};
            if (function == 1) return Bytes{spec_.rateIntervalMs};
            if (function == 2) {
                if (p[0] < 1 || p[0] > 8 || !(spec_.rateIntervals & (1u << (p[0] - 1)))) break;
                spec_.rateIntervalMs = p[0];
                return Bytes{};
            }
            return std::nullopt;
        case 0x8061:  // extended report rate
            if (function == 0) return Bytes{0};
            if (function == 1)
                return Bytes{highByte(spec_.rateIndexes), lowByte(spec_.rateIndexes)};
            if (function == 2) return Bytes{spec_.rateIndex};
            if (function == 3) {
                if (p[0] > 15 || !(spec_.rateIndexes & (1u << p[0]))) break;
                spec_.rateIndex = p[0];
                return Bytes{};
            }
            return std::nullopt;
        case 0x8070:  // LED effects
            if (auto reply = runLed(function, p)) return reply;
            break;
        case 0x8100:  // onboard profiles
            if (auto reply = runOnboard(function, p)) return reply;
            break;
        default:
            return std::nullopt;
    }
    error = kInvalidArgument;
    return std::nullopt;
}

std::optional<Bytes> SimHidppMouse::runLed(std::uint8_t function, const Bytes& p) {
    auto& zones = spec_.ledZones;
    const auto zoneCount = spec_.ledZoneCount.value_or(std::uint8_t(zones.size()));
    if (function == 0) {
        return Bytes{zoneCount, 0, 0, highByte(spec_.ledCapabilities),
                     lowByte(spec_.ledCapabilities)};
    }
    if (function == 8) return Bytes{};
    if (p[0] >= zones.size()) return std::nullopt;
    auto& zone = zones[p[0]];
    const auto offers = [&](std::uint16_t id) {
        return std::find(zone.effects.begin(), zone.effects.end(), id) != zone.effects.end();
    };
    switch (function) {
        case 1:
            return Bytes{p[0], highByte(zone.location), lowByte(zone.location),
                         std::uint8_t(zone.effects.size())};
        case 2:
            if (p[1] >= zone.effects.size()) return std::nullopt;
            return Bytes{p[0], p[1], highByte(zone.effects[p[1]]), lowByte(zone.effects[p[1]])};
        case 3: {
            // The layouts overlap on the wire; the firmware reads a frame as the first layout
            // it takes that makes sense of it.
            const bool committed = p[12] == 1;
            if (committed && spec_.ledLayouts.contains(3) && offers(p[1])) {
                zone.record.assign(p.begin() + 1, p.begin() + 12);
                return Bytes{};
            }
            if (committed) return std::nullopt;
            if (spec_.ledLayouts.contains(1) && p[1] < zone.effects.size()) {
                zone.record.assign(p.begin() + 1, p.begin() + 12);
                zone.record[0] = std::uint8_t(zone.effects[p[1]]);
                return Bytes{};
            }
            if (spec_.ledLayouts.contains(2) && offers(p[1])) {
                zone.record.assign(p.begin() + 1, p.begin() + 12);
                return Bytes{};
            }
            return std::nullopt;
        }
        case 0x0E: {
            Bytes state{p[0]};
            state.insert(state.end(), zone.record.begin(), zone.record.begin() + 9);
            return state;
        }
        default:
            return std::nullopt;
    }
}

std::optional<Bytes> SimHidppMouse::runOnboard(std::uint8_t function, const Bytes& p) {
    const std::size_t size = spec_.sectorSize;
    switch (function) {
        case 0:
            return Bytes{1,
                         1,
                         1,
                         spec_.profileCount,
                         0,
                         0,
                         spec_.sectorCount,
                         highByte(spec_.sectorSize),
                         lowByte(spec_.sectorSize)};
        case 1:
            spec_.onboardMode = p[0];
            return Bytes{};
        case 2:
            return Bytes{spec_.onboardMode};
        case 3:
            spec_.selectedProfile = p[1];
            return Bytes{};
        case 4:
            return Bytes{0, spec_.reportedProfile};
        case 5: {
            const auto sector = spec_.sectors.find(std::uint16_t(be16(p, 0)));
            const auto offset = std::size_t(be16(p, 2));
            if (sector == spec_.sectors.end() || offset + kParams > sector->second.size()) {
                return std::nullopt;
            }
            return Bytes(sector->second.begin() + std::ptrdiff_t(offset),
                         sector->second.begin() + std::ptrdiff_t(offset + kParams));
        }
        case 6:
            if (be16(p, 2) != 0 || std::size_t(be16(p, 4)) != size) return std::nullopt;
            writingSector_ = std::uint16_t(be16(p, 0));
            writingLength_ = size;
            written_.clear();
            return Bytes{};
        case 7:
            if (!writingSector_ || written_.size() >= writingLength_) return std::nullopt;
            written_.insert(written_.end(), p.begin(), p.begin() + kParams);
            return Bytes{};
        case 8:
            if (!writingSector_ || written_.size() < writingLength_) return std::nullopt;
            written_.resize(writingLength_);
            spec_.sectors[*writingSector_] = written_;
            writingSector_.reset();
            return Bytes{};
        default:
            return std::nullopt;
    }
}

Bytes SimHidppMouse::ledRecord(std::size_t zone) const {
    std::lock_guard lock(mutex_);
    return zone < spec_.ledZones.size() ? spec_.ledZones[zone].record : Bytes{};
}

Bytes SimHidppMouse::sector(std::uint16_t sector) const {
    std::lock_guard lock(mutex_);
    auto it = spec_.sectors.find(sector);
    return it != spec_.sectors.end() ? it->second : Bytes{};
}

std::uint8_t SimHidppMouse::onboardMode() const {
    std::lock_guard lock(mutex_);
    return spec_.onboardMode;
}

std::uint8_t SimHidppMouse::selectedProfile() const {
    std::lock_guard lock(mutex_);
    return spec_.selectedProfile;
}

void SimHidppMouse::failFeature(std::uint16_t feature, std::optional<std::uint8_t> errorCode) {
    std::lock_guard lock(mutex_);
    if (errorCode) {
        failing_[feature] = *errorCode;
    } else {
        failing_.erase(feature);
    }
}

void SimHidppMouse::silenceFeature(std::uint16_t feature, bool silent) {
    std::lock_guard lock(mutex_);
    silent_[feature] = silent;
}

std::int64_t SimHidppMouse::dpi() const {
    std::lock_guard lock(mutex_);
    return spec_.dpi;
}

std::int64_t SimHidppMouse::dpiY() const {
    std::lock_guard lock(mutex_);
    return spec_.dpiY;
}

std::uint8_t SimHidppMouse::rateIndex() const {
    std::lock_guard lock(mutex_);
    return spec_.rateIndex;
}

std::uint8_t SimHidppMouse::rateIntervalMs() const {
    std::lock_guard lock(mutex_);
    return spec_.rateIntervalMs;
}

void SimHidppMouse::setBatteryPercent(std::uint8_t percent) {
    std::lock_guard lock(mutex_);
    spec_.batteryPercent = percent;
}

int SimHidppMouse::requestCount(std::uint16_t feature) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(feature);
    return it == counts_.end() ? 0 : it->second;
}

std::vector<SimInputReport> SimHidppMouse::noiseAround(const Bytes& frame) {
    if (frame.size() < kHidppLongLength) return {};
    const std::uint8_t index = frame[kAtIndex];
    const std::uint8_t featureIndex = frame[kAtFeature];
    const std::uint8_t functionByte = frame[kAtFunction];
    std::vector<SimInputReport> noise;
    // Pointer motion on the mouse's own report id.
    noise.push_back({0x02, {0x00, 0x05, 0x00, 0xFB, 0x00, 0x00}});
    // The same function answered to another program (software id 1).
    noise.push_back(longReport(index, featureIndex, std::uint8_t((functionByte & 0xF0) | 0x01),
                               {0xEE, 0xEE, 0xEE}));
    // An event of the same feature (software id 0).
    noise.push_back(longReport(index, featureIndex, std::uint8_t(functionByte & 0xF0), {0x42}));
    // The same request answered by a mouse at another index.
    noise.push_back(longReport(std::uint8_t(index ^ 0x07), featureIndex, functionByte, {0x99}));
    // A receiver's connection notice.
    noise.push_back({0x10, {index, 0x41, 0x04, 0x61, 0x7F, 0x40}});
    // An error for another function of the same feature.
    noise.push_back(longReport(index, 0xFF, featureIndex,
                               {std::uint8_t(functionByte ^ 0x10), kInvalidFunction}));
    return noise;
}

SimHidppDirectModel::SimHidppDirectModel(std::shared_ptr<SimHidppMouse> mouse)
    : mouse_(std::move(mouse)) {}

void SimHidppDirectModel::setNoise(bool noisy) {
    std::lock_guard lock(mutex_);
    noisy_ = noisy;
}

HidStatus SimHidppDirectModel::reportWritten(HidReportType type, std::uint32_t reportID,
                                             const Bytes& report,
                                             std::vector<SimInputReport>& replies) {
    if (type != HidReportType::output || reportID != kHidppLongID) return HidStatus::success;
    if (report.size() < kHidppLongLength || report[kAtIndex] != kDirectIndex)
        return HidStatus::success;
    bool noisy;
    {
        std::lock_guard lock(mutex_);
        noisy = noisy_;
    }
    if (noisy) replies = SimHidppMouse::noiseAround(report);
    if (auto reply = mouse_->answer(report)) replies.push_back(std::move(*reply));
    return HidStatus::success;
}

}  // namespace clikora::platform::sim
