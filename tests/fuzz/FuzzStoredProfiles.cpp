// Stored profile lists come from disk and from older or newer versions: decoding must never
// crash, and whatever decodes must survive a round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/MouseProfile.h"
#include "support/JsonCoding.h"

using namespace clikora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto profiles = json::decodeList<MouseProfile>(text);
    if (!profiles) return 0;
    auto encoded = json::encodeList(*profiles);
    if (!encoded) return 0;  // NaN cannot come from JSON, but a huge exponent can overflow
    auto again = json::decodeList<MouseProfile>(*encoded);
    if (!again || *again != *profiles) std::abort();
    for (const auto& profile : *profiles) (void)profile.settings.normalized();
    return 0;
}
