#include "drivers/bluetooth/RazerBluetoothProtocol.h"

#include <algorithm>
#include <cmath>

namespace clikora::RazerBluetoothProtocol {

using platform::Bytes;

Bytes requestHeader(std::uint8_t requestID, std::uint8_t payloadLength, const Command& command) {
    return {requestID, payloadLength, 0x00, 0x00, command[0], command[1], command[2], command[3]};
}

std::vector<Bytes> payloadChunks(const Bytes& payload) {
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at < payload.size(); at += chunkSize) {
        const auto end = std::min(payload.size(), at + chunkSize);
        chunks.emplace_back(payload.begin() + long(at), payload.begin() + long(end));
    }
    return chunks;
}

std::optional<Bytes> replyPayload(const std::vector<Bytes>& frames, std::uint8_t requestID) {
    auto isHeader = [requestID](const Bytes& frame) {
        if (frame.size() < headerSize || frame[0] != requestID) return false;
        return frame[7] == 0x02 || frame[7] == 0x03 || frame[7] == 0x05;
    };
    const auto header = std::find_if(frames.begin(), frames.end(), isHeader);
    if (header == frames.end()) return std::nullopt;
    if ((*header)[7] != statusAnswered) return std::nullopt;
    const std::size_t length = (*header)[1];
    if (length == 0) return Bytes{};

    Bytes joined;
    bool continued = false;
    for (auto frame = header + 1; frame != frames.end(); ++frame) {
        if (frame->empty()) continue;
        continued = true;
        // Only the first `length` bytes are used; more cannot change the answer.
        const std::size_t wanted = length - std::min(length, joined.size());
        joined.insert(joined.end(), frame->begin(),
                      frame->begin() + long(std::min(wanted, frame->size())));
    }
    if (!continued) joined.assign(header->begin() + long(headerSize), header->end());
    if (joined.size() < length) return std::nullopt;
    joined.resize(length);
    return joined;
}

std::int64_t batteryPercent(std::uint8_t value) {
    if (value <= 100) return value;
    return std::int64_t(std::lround(double(value) / 255.0 * 100.0));
}

std::optional<RazerBluetoothDPIStages> parseDPIStages(const Bytes& d) {
    const std::size_t count = d.size();
    if (count < 9) return std::nullopt;
    const std::size_t n = std::min<std::size_t>(maxStages, d[1]);
    if (n < 1) return std::nullopt;
    RazerBluetoothDPIStages stages;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t o = 2 + stageEntrySize * i;
        if (count <= o + 4) break;
        const std::int64_t dpi = std::int64_t(d[o + 1]) + 256 * std::int64_t(d[o + 2]);
        if (dpi < minimumDPI || dpi > maximumDPI) return std::nullopt;
        stages.stageIDs.push_back(d[o]);
        stages.values.push_back(dpi);
        Bytes entry(d.begin() + long(o), d.begin() + long(std::min(count, o + stageEntrySize)));
        entry.resize(stageEntrySize, 0x00);
        stages.entries.push_back(std::move(entry));
    }
    if (stages.values.empty()) return std::nullopt;

    const std::uint8_t active = d[0];
    const auto taken = std::int64_t(stages.values.size());
    const auto byID = std::find(stages.stageIDs.begin(), stages.stageIDs.end(), active);
    if (byID != stages.stageIDs.end()) {
        stages.activeIndex = byID - stages.stageIDs.begin();
    } else if (active >= 1 && active <= taken) {
        stages.activeIndex = active - 1;
    } else {
        stages.activeIndex = std::max<std::int64_t>(0, std::min<std::int64_t>(taken - 1, active));
    }
    return stages;
}

std::optional<Bytes> stageWritePayload(const RazerBluetoothDPIStages& stages, std::int64_t dpi) {
    const auto found = std::find(stages.values.begin(), stages.values.end(), dpi);
    if (found == stages.values.end()) return std::nullopt;
    const auto k = std::size_t(found - stages.values.begin());
    if (k >= stages.stageIDs.size() || stages.entries.size() != stages.values.size() ||
        stages.values.size() > maxStages) {
        return std::nullopt;
    }
    Bytes payload{stages.stageIDs[k], std::uint8_t(stages.values.size())};
    for (const auto& entry : stages.entries) {
        Bytes fixed = entry;
        fixed.resize(stageEntrySize, 0x00);
        payload.insert(payload.end(), fixed.begin(), fixed.end());
    }
    const auto last = std::uint16_t(stages.values.back());
    const auto low = std::uint8_t(last & 0xFF), high = std::uint8_t(last >> 8);
    for (std::size_t i = stages.values.size(); i < maxStages; ++i) {
        payload.insert(payload.end(), {std::uint8_t(i + 1), low, high, low, high, 0x00,
                                       std::uint8_t(i == 4 ? 0x03 : 0x00)});
    }
    payload.push_back(0x00);
    return payload;
}

}  // namespace clikora::RazerBluetoothProtocol
