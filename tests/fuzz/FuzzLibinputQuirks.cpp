// The desktop's quirks files are read as they are: any text must parse without a crash, and a
// device asked about any of it gets only key codes.
#include <linux/input.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/LibinputQuirks.h"

using namespace clikora::platform::linux;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LibinputQuirks quirks;
    quirks.add(std::string_view(reinterpret_cast<const char*>(data), size));
    if (quirks.sectionCount() > LibinputQuirks::kMaxSections) std::abort();
    const QuirkDevice device{BUS_USB,         0x06A3, 0x0CD5, 0x0111, "Saitek Cyborg R.A.T.5 Mouse",
                             "dmi:bvnLENOVO:"};
    for (std::uint16_t code : quirks.disabledKeys(device)) {
        if (code > KEY_MAX) std::abort();
    }
    return 0;
}
