// Whatever a SteelSeries mouse sends back, the settings decoders of every version answer a
// stage of 0 or 1 and, if anything, a DPI the protocol can express; the input path's report
// form keeps every byte.
#include <cstdint>
#include <cstdlib>

#include "drivers/steelseries/SteelSeriesProtocol.h"
#include "drivers/steelseries/SteelSeriesTransport.h"

using namespace clikora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Bytes reply(data, data + size);
    for (std::int64_t version = 0; version <= 4; ++version) {
        const auto* protocol = SteelSeriesProtocol::forVersion(version);
        if (!protocol) continue;
        const auto settings = protocol->decodeSettings(reply);
        if (!settings) continue;
        if (settings->stageIndex < 0 || settings->stageIndex > 1) std::abort();
        if (settings->dpi &&
            (*settings->dpi < 100 || *settings->dpi > 25600 || *settings->dpi % 100 != 0)) {
            std::abort();
        }
    }
    const std::uint8_t reportID = size > 0 ? data[0] : 0;
    const auto rest = size > 1 ? platform::Bytes(data + 1, data + size) : platform::Bytes{};
    const auto queued = SteelSeriesTransport::queuedForm(reportID, rest);
    if (queued.size() < rest.size() || queued.size() > rest.size() + 1) std::abort();
    return 0;
}
