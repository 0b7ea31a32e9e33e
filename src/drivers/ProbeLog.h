#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/PropertyValue.h"
#include "support/Date.h"
#include "support/RawEnum.h"

namespace clikora {

// A bounded, thread-safe record of one driver's traffic with its mouse, for the device report.
class ProbeLog {
public:
    enum class Direction { sent, received, note };

    struct Entry {
        Date date;
        Direction direction = Direction::note;
        std::string label;
        platform::Bytes bytes;
        bool operator==(const Entry&) const = default;
    };

    static constexpr std::int64_t kDefaultCapacity = 256;

    // A negative capacity keeps nothing, like 0.
    explicit ProbeLog(platform::Clock& clock, std::int64_t capacity = kDefaultCapacity);
    ProbeLog(const ProbeLog&) = delete;
    ProbeLog& operator=(const ProbeLog&) = delete;

    void append(Direction direction, std::string_view label, const platform::Bytes& bytes = {});
    std::vector<Entry> entries() const;
    // One line per entry: UTC time of day, direction, label, bytes; joined by line feeds.
    std::string formatted() const;

    // The bytes in upper-case hexadecimal, a trailing run of zero bytes counted, not listed.
    static std::string hex(const platform::Bytes& bytes);

private:
    platform::Clock& clock_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Entry> buffer_;
};

constexpr auto rawTable(ProbeLog::Direction) {
    return RawTable<ProbeLog::Direction, 3>{{
        {ProbeLog::Direction::sent, "->"},
        {ProbeLog::Direction::received, "<-"},
        {ProbeLog::Direction::note, "--"},
    }};
}

}  // namespace clikora
