// The release feed is an answer from the network: reading it must never crash, and a feed read
// must hold a version within its bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/ReleaseFeed.h"

using clikora::platform::linux::ReleaseFeed;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto feed = ReleaseFeed::parse(text)) {
        if (feed->version.empty() || feed->version.size() > ReleaseFeed::maxVersionParts ||
            feed->shortVersionString.empty()) {
            std::abort();
        }
        (void)feed->isNewerThan(feed->version);
    }
    (void)ReleaseFeed::parseVersion(text);
    return 0;
}
