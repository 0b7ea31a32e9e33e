#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace clikora {

// The protocol version a handshake found for each vendor and product ("%04X:%04X"), kept for
// the life of the process so that a mouse plugged in again is asked in its own version only.
// The program uses `shared()`; tests make their own.
class SteelSeriesVersionCache {
public:
    static SteelSeriesVersionCache& shared();

    std::optional<std::int64_t> version(const std::string& hardwareKey) const;
    void remember(const std::string& hardwareKey, std::int64_t version);

private:
    mutable std::mutex handshakeLock_;
    std::map<std::string, std::int64_t> handshakeVersions_;
};

}  // namespace clikora
