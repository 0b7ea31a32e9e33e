// The settings file can be damaged or edited by hand: reading must never crash, and what reads
// must be written back to the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/FileUserDefaults.h"

using clikora::platform::linux::FileUserDefaults;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = FileUserDefaults::decode(text);
    if (!decoded) return 0;
    const auto again = FileUserDefaults::decode(FileUserDefaults::encode(decoded->values));
    if (!again || !again->droppedKeys.empty() || again->values.size() != decoded->values.size()) {
        std::abort();
    }
    for (auto i = decoded->values.begin(), j = again->values.begin(); i != decoded->values.end();
         ++i, ++j) {
        if (i->first != j->first || !i->second.isIdenticalTo(j->second)) std::abort();
    }
    return 0;
}
