// Stored activity statistics: decoding must never crash, keeps at most the log's length, and what
// decodes must encode back to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/MouseActivityStats.h"
#include "support/JsonCoding.h"

using namespace clikora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stats = MouseActivityStats::decode(text);
    if (!stats) return 0;
    if (stats->logs.size() > MouseActivityStats::maxLogEntries) std::abort();
    auto encoded = json::encode(*stats);
    if (!encoded) return 0;
    auto again = MouseActivityStats::decode(*encoded);
    if (!again || *again != *stats) std::abort();
    stats->record(MouseActivityEvent::protectedClick(MouseActivityButton::left, 1, 200), Date{1});
    return 0;
}
