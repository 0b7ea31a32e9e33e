#include "drivers/razer/RazerReport.h"

#include <algorithm>
#include <cstdio>

#include "support/Numeric.h"

namespace clikora::razer {

namespace {

constexpr std::size_t kStatusOffset = 0;
constexpr std::size_t kTransactionOffset = 1;
constexpr std::size_t kDataSizeOffset = 5;
constexpr std::size_t kClassOffset = 6;
constexpr std::size_t kIDOffset = 7;
constexpr std::size_t kStageWidth = 7;
constexpr std::size_t kMostOptions = 255;

struct RateCode {
    std::int64_t hz;
    std::uint8_t raw;
};

constexpr std::array<RateCode, 3> kLegacyRates{{{1000, 0x01}, {500, 0x02}, {125, 0x08}}};
constexpr std::array<RateCode, 7> kExtendedRates{{{8000, 0x01},
                                                  {4000, 0x02},
                                                  {2000, 0x04},
                                                  {1000, 0x08},
                                                  {500, 0x10},
                                                  {250, 0x20},
                                                  {125, 0x40}}};

template <std::size_t N>
std::optional<std::int64_t> rateOf(const std::array<RateCode, N>& table, std::uint8_t raw) {
    for (const auto& entry : table) {
        if (entry.raw == raw) return entry.hz;
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::uint8_t> rawOf(const std::array<RateCode, N>& table, std::int64_t hz) {
    for (const auto& entry : table) {
        if (entry.hz == hz) return entry.raw;
    }
    return std::nullopt;
}

std::int64_t bigEndian(std::uint8_t high, std::uint8_t low) {
    return std::int64_t{high} << 8 | low;
}

}  // namespace

std::uint8_t checksum(const std::uint8_t* report) {
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < kChecksumOffset; ++i) sum ^= report[i];
    return sum;
}

Report request(std::uint8_t transactionID, const Command& command) {
    Report frame{};
    frame[kTransactionOffset] = transactionID;
    frame[kDataSizeOffset] = command.dataSize;
    frame[kClassOffset] = command.commandClass;
    frame[kIDOffset] = command.commandID;
    const std::size_t count = std::min(command.arguments.size(), kArgumentCapacity);
    std::copy_n(command.arguments.begin(), count, frame.begin() + kArgumentOffset);
    frame[kChecksumOffset] = checksum(frame.data());
    return frame;
}

bool accepts(const platform::Bytes& reply, std::uint8_t transactionID, const Command& command) {
    if (reply.size() != kReportSize) return false;
    const auto status = reply[kStatusOffset];
    if (status != kStatusBusy && status != kStatusSuccess) return false;
    if (reply[kTransactionOffset] != transactionID) return false;
    if (command.matchesDataSize && reply[kDataSizeOffset] != command.dataSize) return false;
    if (reply[kClassOffset] != command.commandClass || reply[kIDOffset] != command.commandID) {
        return false;
    }
    return reply[kChecksumOffset] == checksum(reply.data());
}

std::string label(std::uint8_t commandClass, std::uint8_t commandID) {
    char text[24];
    std::snprintf(text, sizeof text, "class 0x%02X id 0x%02X", commandClass, commandID);
    return text;
}

Command transactionProbe() {
    return {2, 0x00, 0x81, {}, true};
}
Command batteryQuery() {
    return {2, 0x07, 0x80, {}, true};
}
Command currentDPIQuery() {
    return {7, 0x04, 0x85, {0x00}, true};
}
Command stageTableQuery() {
    return {kStageTableSize, 0x04, 0x86, {0x01}, true};
}
Command stageTableWrite(std::vector<std::uint8_t> table) {
    return {kStageTableSize, 0x04, 0x06, std::move(table), true};
}
Command legacyPollingQuery() {
    return {1, 0x00, 0x85, {}, true};
}
Command legacyPollingWrite(std::uint8_t raw) {
    return {1, 0x00, 0x05, {raw}, true};
}
// Mice answering the extended commands disagree about the reply's data size.
Command extendedPollingQuery() {
    return {1, 0x00, 0xC0, {0x00}, false};
}
Command extendedPollingWrite(std::uint8_t raw) {
    return {2, 0x00, 0x40, {0x00, raw}, false};
}

std::int64_t batteryPercent(const Report& reply) {
    const double level = reply[kArgumentOffset + 1] / 255.0 * 100.0;
    return std::clamp<std::int64_t>(roundedInt64(level), 0, 100);
}

std::optional<std::int64_t> currentDPI(const Report& reply) {
    const auto dpi = bigEndian(reply[kArgumentOffset + 1], reply[kArgumentOffset + 2]);
    if (dpi == 0) return std::nullopt;
    return dpi;
}

DPIStages dpiStages(const Report& reply) {
    const std::size_t count = std::min<std::size_t>(reply[kArgumentOffset + 2], kStagesReadMost);
    DPIStages stages;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kArgumentOffset + 4 + kStageWidth * i;
        const auto dpi = bigEndian(reply[at], reply[at + 1]);
        if (dpi == 0 ||
            std::find(stages.options.begin(), stages.options.end(), dpi) != stages.options.end()) {
            continue;
        }
        stages.options.push_back(dpi);
    }
    const std::size_t active = reply[kArgumentOffset + 1];
    if (active >= 1 && active <= stages.options.size()) {
        stages.activeDPI = stages.options[active - 1];
    }
    return stages;
}

std::vector<std::uint8_t> stageTable(const Report& reply) {
    return {reply.begin() + kArgumentOffset,
            reply.begin() + kArgumentOffset + std::ptrdiff_t{kStageTableSize}};
}

std::optional<std::vector<std::uint8_t>> stageTableSetting(
    std::int64_t dpi, const std::vector<std::int64_t>& options) {
    const auto found = std::find(options.begin(), options.end(), dpi);
    if (found == options.end() || options.size() > kMostOptions) return std::nullopt;
    for (auto option : options) {
        if (option < 0 || option > 0xFFFF) return std::nullopt;
    }
    std::vector<std::uint8_t> table{0x01, std::uint8_t(found - options.begin() + 1),
                                    std::uint8_t(options.size())};
    table.reserve(3 + kStageWidth * options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto high = std::uint8_t(options[i] >> 8), low = std::uint8_t(options[i] & 0xFF);
        table.insert(table.end(), {std::uint8_t(i), high, low, high, low, 0x00, 0x00});
    }
    return table;
}

std::optional<std::int64_t> legacyPollingRate(std::uint8_t raw) {
    return rateOf(kLegacyRates, raw);
}
std::optional<std::uint8_t> legacyPollingRaw(std::int64_t hz) {
    return rawOf(kLegacyRates, hz);
}
std::optional<std::int64_t> extendedPollingRate(std::uint8_t raw) {
    return rateOf(kExtendedRates, raw);
}
std::optional<std::uint8_t> extendedPollingRaw(std::int64_t hz) {
    return rawOf(kExtendedRates, hz);
}

std::optional<std::uint8_t> extendedRaw(const Report& reply) {
    for (std::size_t offset : {kArgumentOffset + 1, kArgumentOffset}) {
        if (extendedPollingRate(reply[offset])) return reply[offset];
    }
    return std::nullopt;
}

const std::vector<std::int64_t>& legacyPollingOptions() {
    static const std::vector<std::int64_t> options{125, 500, 1000};
    return options;
}

const std::vector<std::int64_t>& extendedPollingOptions() {
    static const std::vector<std::int64_t> options{125, 500, 1000, 2000, 4000, 8000};
    return options;
}

}  // namespace clikora::razer
