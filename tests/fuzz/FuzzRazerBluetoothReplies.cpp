// Notifications from a Bluetooth mouse are taken as it sends them: any run of frames (split,
// repeated, stale, oversized) must assemble without a crash into at most the announced length,
// and any payload must decode to a valid stage table or to nothing; a battery byte always
// gives a percentage from 0 to 100, and a table with distinct stage IDs written back reads the
// same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drivers/bluetooth/RazerBluetoothProtocol.h"

using namespace clikora;
namespace Protocol = RazerBluetoothProtocol;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkStages(const RazerBluetoothDPIStages& stages) {
    const auto count = stages.values.size();
    check(count >= 1 && count <= Protocol::maxStages);
    check(stages.stageIDs.size() == count && stages.entries.size() == count);
    check(stages.activeIndex >= 0 && std::size_t(stages.activeIndex) < count);
    for (std::size_t i = 0; i < count; ++i) {
        check(stages.values[i] >= Protocol::minimumDPI && stages.values[i] <= Protocol::maximumDPI);
        check(stages.entries[i].size() == Protocol::stageEntrySize);
        check(stages.entries[i][0] == stages.stageIDs[i]);
    }
}

// The mouse selects a stage by its ID, so a table whose IDs repeat cannot say which one.
void checkRoundTrip(const RazerBluetoothDPIStages& stages) {
    auto ids = stages.stageIDs;
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return;
    for (const auto value : stages.values) {
        const auto payload = Protocol::stageWritePayload(stages, value);
        check(payload && payload->size() == 38);
        const auto reread = Protocol::parseDPIStages(*payload);
        check(reread.has_value());
        check(reread->values.size() >= stages.values.size());
        check(std::equal(stages.values.begin(), stages.values.end(), reread->values.begin()));
        check(reread->values[std::size_t(reread->activeIndex)] == value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t requestID = data[0];
    // The rest is frames, each a length byte and that many bytes (fewer at the end).
    std::vector<platform::Bytes> frames;
    for (std::size_t at = 1; at < size;) {
        const std::size_t length = data[at++];
        const std::size_t end = std::min(size, at + length);
        frames.emplace_back(data + at, data + end);
        at = end;
    }
    if (const auto payload = Protocol::replyPayload(frames, requestID)) {
        check(payload->size() <= 255);
        if (!payload->empty()) {
            const auto percent = Protocol::batteryPercent(payload->front());
            check(percent >= 0 && percent <= 100);
        }
        if (const auto stages = Protocol::parseDPIStages(*payload)) {
            checkStages(*stages);
            checkRoundTrip(*stages);
        }
    }
    const platform::Bytes raw(data, data + size);
    if (const auto stages = Protocol::parseDPIStages(raw)) {
        checkStages(*stages);
        checkRoundTrip(*stages);
    }
    return 0;
}
