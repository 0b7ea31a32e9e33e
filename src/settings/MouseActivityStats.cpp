#include "settings/MouseActivityStats.h"

#include <algorithm>
#include <limits>

namespace clikora {

json::Json MouseActivityLogEntry::toJson() const {
    json::Json object = {
        {"id", id.uuidString()},  {"date", json::encodeDate(date)},   {"button", rawValue(button)},
        {"kind", rawValue(kind)}, {"debounceTimeMs", debounceTimeMs},
    };
    if (gapMs) object["gapMs"] = *gapMs;
    return object;
}

MouseActivityLogEntry MouseActivityLogEntry::fromJson(const json::Json& value) {
    using namespace json;
    MouseActivityLogEntry entry;
    entry.id = decodeUuid(member(value, "id"));
    entry.date = decodeDate(member(value, "date"));
    entry.button = decodeEnum<MouseActivityButton>(member(value, "button"));
    entry.kind = decodeEnum<MouseActivityKind>(member(value, "kind"));
    if (auto* gap = optionalMember(value, "gapMs")) entry.gapMs = decodeInt64(*gap);
    entry.debounceTimeMs = decodeInt64(member(value, "debounceTimeMs"));
    return entry;
}

namespace {

// Stored counters are taken as written and may already be at the limit: stop there rather
// than overflow.
void countOne(std::int64_t& counter) {
    if (counter < std::numeric_limits<std::int64_t>::max()) ++counter;
}

}  // namespace

void MouseActivityStats::record(const MouseActivityEvent& event, Date now) {
    countOne(event.kind == MouseActivityKind::protectedClick ? protectedClicks
                                                             : preventedDoubleClicks);
    switch (event.button) {
        case MouseActivityButton::left:
            countOne(leftClicks);
            break;
        case MouseActivityButton::right:
            countOne(rightClicks);
            break;
        case MouseActivityButton::middle:
            countOne(middleClicks);
            break;
        case MouseActivityButton::side:
            countOne(sideClicks);
            break;
    }
    // The oldest entry goes before the new one comes, so that a full log keeps its storage.
    if (logs.size() >= maxLogEntries) logs.resize(maxLogEntries - 1);
    logs.insert(logs.begin(), MouseActivityLogEntry{Uuid::random(), now, event.button, event.kind,
                                                    event.gapMs, event.debounceTimeMs});
    lastUpdated = now;
}

json::Json MouseActivityStats::toJson() const {
    json::Json object = {
        {"protectedClicks", protectedClicks}, {"preventedDoubleClicks", preventedDoubleClicks},
        {"leftClicks", leftClicks},           {"rightClicks", rightClicks},
        {"middleClicks", middleClicks},       {"sideClicks", sideClicks},
        {"logs", json::encodeArray(logs)},
    };
    if (lastUpdated) object["lastUpdated"] = json::encodeDate(*lastUpdated);
    return object;
}

MouseActivityStats MouseActivityStats::fromJson(const json::Json& value) {
    using namespace json;
    MouseActivityStats stats;
    stats.protectedClicks = decodeInt64(member(value, "protectedClicks"));
    stats.preventedDoubleClicks = decodeInt64(member(value, "preventedDoubleClicks"));
    stats.leftClicks = decodeInt64(member(value, "leftClicks"));
    stats.rightClicks = decodeInt64(member(value, "rightClicks"));
    stats.middleClicks = decodeInt64(member(value, "middleClicks"));
    stats.sideClicks = decodeInt64(member(value, "sideClicks"));
    const Json& logs = member(value, "logs");
    if (!logs.is_array()) throw DecodeError("expected an array");
    // Newest first: entries past the log's length are what the next click would drop.
    const std::size_t kept = std::min(logs.size(), maxLogEntries);
    stats.logs.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        stats.logs.push_back(MouseActivityLogEntry::fromJson(logs[i]));
    }
    if (auto* updated = optionalMember(value, "lastUpdated"))
        stats.lastUpdated = decodeDate(*updated);
    return stats;
}

std::optional<MouseActivityStats> MouseActivityStats::decode(std::string_view text) {
    using Event = json::Json::parse_event_t;
    // Depths: 0 the statistics object, 1 its members, 2 the elements of "logs".
    bool inLogs = false;
    std::size_t elements = 0;
    const json::Json::parser_callback_t keepWhatIsRead = [&](int depth, Event event,
                                                             json::Json& parsed) {
        if (depth == 1 && event == Event::key) {
            inLogs = parsed == "logs";
            elements = 0;
        } else if (depth == 2 && inLogs &&
                   (event == Event::object_start || event == Event::array_start ||
                    event == Event::value)) {
            return ++elements <= maxLogEntries;
        }
        return true;
    };
    const json::Json parsed = json::Json::parse(text, keepWhatIsRead, false);
    if (parsed.is_discarded()) return std::nullopt;
    try {
        return fromJson(parsed);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace clikora
