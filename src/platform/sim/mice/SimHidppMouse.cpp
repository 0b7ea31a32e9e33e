#include "platform/sim/mice/SimHidppMouse.h"

#include <algorithm>

namespace clikora::platform::sim {

namespace {

// The firmware's own view of the wire: offsets of a long report as it receives it.
constexpr std::uint8_t kLongID = 0x11;
constexpr std::size_t kLongLength = 20;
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

std::uint8_t hi(std::int64_t v) {
    return std::uint8_t((v >> 8) & 0xFF);
}
std::uint8_t lo(std::int64_t v) {
    return std::uint8_t(v & 0xFF);
}
std::int64_t be16(const Bytes& b, std::size_t at) {
    return at + 1 < b.size() ? (std::int64_t(b[at]) << 8 | b[at + 1]) : 0;
}

// A long report to the host, without its id byte as the platform delivers it.
SimInputReport longReport(std::uint8_t index, std::uint8_t b2, std::uint8_t b3,
                          const Bytes& payload) {
    Bytes bytes(kLongLength - 1, 0);
    bytes[0] = index;
    bytes[1] = b2;
    bytes[2] = b3;
    std::copy_n(payload.begin(), std::min(payload.size(), kParams), bytes.begin() + 3);
    return {kLongID, std::move(bytes)};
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
    if (frame.size() < kLongLength || frame[0] != kLongID) return std::nullopt;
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
        list.push_back(hi(range.first));
        list.push_back(lo(range.first));
        if (range.step > 0) {
            list.push_back(std::uint8_t(0xE0 | ((range.step >> 8) & 0x1F)));
            list.push_back(lo(range.step));
            list.push_back(hi(range.last));
            list.push_back(lo(range.last));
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
                return Bytes{hi(table_[p[0]]), lo(table_[p[0]]), 0, 0};
            }
            return std::nullopt;
        case 0x0003: {  // device information
            if (function != 0) return std::nullopt;
            Bytes info{1, 0x12, 0x34, 0x56, 0x78, 0x00, spec_.transports};
            for (auto id : spec_.modelIDs) {
                info.push_back(hi(id));
                info.push_back(lo(id));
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
                return Bytes{hi(spec_.batteryMillivolts), lo(spec_.batteryMillivolts), 0};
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
                return Bytes{0, hi(spec_.dpi), lo(spec_.dpi), hi(spec_.defaultDpi),
                             lo(spec_.defaultDpi)};
            }
            if (function == 3) {
                const auto value = be16(p, 1);
                if (!dpiAllowed(value)) break;
                spec_.dpi = value;
                return Bytes{0, hi(value), lo(value)};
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
                             hi(spec_.dpi),
                             lo(spec_.dpi),
                             hi(spec_.defaultDpi),
                             lo(spec_.defaultDpi),
                             hi(spec_.separateY ? spec_.dpiY : spec_.dpi),
                             lo(spec_.separateY ? spec_.dpiY : spec_.dpi),
                             hi(spec_.defaultDpi),
                             lo(spec_.defaultDpi),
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
            if (function == 1) return Bytes{hi(spec_.rateIndexes), lo(spec_.rateIndexes)};
            if (function == 2) return Bytes{spec_.rateIndex};
            if (function == 3) {
                if (p[0] > 15 || !(spec_.rateIndexes & (1u << p[0]))) break;
                spec_.rateIndex = p[0];
                return Bytes{};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
    error = kInvalidArgument;
    return std::nullopt;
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
    if (frame.size() < kLongLength) return {};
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
    if (type != HidReportType::output || reportID != kLongID) return HidStatus::success;
    if (report.size() < kLongLength || report[kAtIndex] != kDirectIndex) return HidStatus::success;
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
