#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/MouseActivityButton.h"
#include "settings/MouseActivityEvent.h"
#include "support/Date.h"
#include "support/JsonCoding.h"
#include "support/Uuid.h"

namespace clikora {

// One logged report.
struct MouseActivityLogEntry {
    Uuid id;
    Date date;
    MouseActivityButton button = MouseActivityButton::left;
    MouseActivityKind kind = MouseActivityKind::protectedClick;
    std::optional<std::int64_t> gapMs;
    std::int64_t debounceTimeMs = 0;

    bool operator==(const MouseActivityLogEntry&) const = default;

    json::Json toJson() const;
    static MouseActivityLogEntry fromJson(const json::Json& value);
};

// Click counters by kind and by button class, and the newest reports.
struct MouseActivityStats {
    static constexpr std::size_t maxLogEntries = 60;

    std::int64_t protectedClicks = 0;
    std::int64_t preventedDoubleClicks = 0;
    std::int64_t leftClicks = 0;
    std::int64_t rightClicks = 0;
    std::int64_t middleClicks = 0;
    std::int64_t sideClicks = 0;
    // Newest first.
    std::vector<MouseActivityLogEntry> logs;
    std::optional<Date> lastUpdated;

    // Counts the event and logs it at `now`, keeping the newest 60 entries.
    void record(const MouseActivityEvent& event, Date now);
    bool isEmpty() const { return protectedClicks == 0 && preventedDoubleClicks == 0; }

    bool operator==(const MouseActivityStats&) const = default;

    // Decoding keeps the newest 60 log entries, as recording does, and reads no further: what
    // lies beyond them is neither built nor checked. The counters are taken as written.
    json::Json toJson() const;
    static MouseActivityStats fromJson(const json::Json& value);
    // The stored JSON text; entries past the 60th are read past without being built. None when
    // it does not decode.
    static std::optional<MouseActivityStats> decode(std::string_view text);
};

}  // namespace clikora
