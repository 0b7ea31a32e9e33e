// Stored activity statistics are taken as written: decoding must never crash, and what decodes
// must encode back to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/MouseActivityStats.h"
#include "support/JsonCoding.h"

using namespace clikora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stats = json::decode<MouseActivityStats>(text);
    if (!stats) return 0;
    auto encoded = json::encode(*stats);
    if (!encoded) return 0;
    auto again = json::decode<MouseActivityStats>(*encoded);
    if (!again || *again != *stats) std::abort();
    stats->record(MouseActivityEvent::protectedClick(MouseActivityButton::left, 1, 200), Date{1});
    return 0;
}
