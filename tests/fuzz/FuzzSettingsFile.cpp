// The settings file can be damaged or edited by hand: reading must never crash, and what reads
// must be written back to the same values, which read whole again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/FileUserDefaults.h"

using clikora::platform::linux::FileUserDefaults;

namespace {

// Some keys count as the program's own, so that both ranks of the reading budget are taken.
bool isOwn(std::string_view key) {
    return !key.empty() && key.front() == 'o';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = FileUserDefaults::decode(text, isOwn);
    if (!decoded) return 0;
    const auto again = FileUserDefaults::decode(FileUserDefaults::encode(decoded->values), isOwn);
    if (!again || !again->droppedKeys.empty() || !again->tooLargeKeys.empty() ||
        again->values.size() != decoded->values.size()) {
        std::abort();
    }
    for (auto i = decoded->values.begin(), j = again->values.begin(); i != decoded->values.end();
         ++i, ++j) {
        if (i->first != j->first || !i->second.isIdenticalTo(j->second)) std::abort();
    }
    return 0;
}
