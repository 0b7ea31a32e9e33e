// Events read from a mouse are taken as the device sends them: any sequence of types, codes and
// values must translate without a crash, keep the held buttons consistent with what went out,
// map each raw event it keeps to an event of its frame or to none, and write nothing beyond the
// writer's frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/EvdevTranslation.h"

using namespace clikora::platform;
using namespace clikora::platform::linux;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool highResolution = (data[0] & 1) != 0;
    FrameReader reader(highResolution, (data[0] & 2) != 0);
    FrameWriter writer(highResolution, (data[0] & 4) != 0);
    FrameWriter::Output out;
    constexpr std::size_t kRecord = 8;
    for (std::size_t offset = 1; offset + kRecord <= size; offset += kRecord) {
        RawEvent event;
        std::memcpy(&event.type, data + offset, 2);
        std::memcpy(&event.code, data + offset + 2, 2);
        std::memcpy(&event.value, data + offset + 4, 4);
        // Frames end often enough to be looked at.
        event.type &= 0x1f;
        if (!reader.add(event)) continue;
        // Every kept raw event stands for an event of the frame, or for none.
        if (reader.slots().size() != reader.frame().size()) std::abort();
        for (const std::int16_t slot : reader.slots()) {
            if (slot != FrameReader::kPassThrough && slot != FrameReader::kDropped &&
                (slot < 0 || std::size_t(slot) >= reader.events().size())) {
                std::abort();
            }
        }
        for (const Event& translated : reader.events()) {
            if (writer.write(translated, out) > out.size()) std::abort();
        }
        // What went out as pressed is exactly what the mouse holds.
        if (writer.pressedButtons() != reader.heldButtons()) std::abort();
    }
    while (std::size_t count = writer.releaseAll(out)) {
        if (count > out.size()) std::abort();
    }
    if (writer.pressedButtons() != 0) std::abort();
    return 0;
}
