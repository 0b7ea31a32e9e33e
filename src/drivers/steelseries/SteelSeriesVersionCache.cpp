#include "drivers/steelseries/SteelSeriesVersionCache.h"

namespace clikora {

SteelSeriesVersionCache& SteelSeriesVersionCache::shared() {
    static SteelSeriesVersionCache cache;
    return cache;
}

std::optional<std::int64_t> SteelSeriesVersionCache::version(const std::string& hardwareKey) const {
    std::lock_guard lock(handshakeLock_);
    auto it = handshakeVersions_.find(hardwareKey);
    if (it == handshakeVersions_.end()) return std::nullopt;
    return it->second;
}

void SteelSeriesVersionCache::remember(const std::string& hardwareKey, std::int64_t version) {
    std::lock_guard lock(handshakeLock_);
    handshakeVersions_.insert_or_assign(hardwareKey, version);
}

}  // namespace clikora
