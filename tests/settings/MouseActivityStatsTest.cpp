#include "settings/MouseActivityStats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace clikora {
namespace {

using json::Json;
using B = MouseActivityButton;
using Event = MouseActivityEvent;

TEST(MouseActivityStats, EmptyStatistics) {
    const MouseActivityStats stats;
    EXPECT_TRUE(stats.isEmpty());
    EXPECT_TRUE(stats.logs.empty());
    EXPECT_FALSE(stats.lastUpdated);
    EXPECT_EQ(MouseActivityStats::maxLogEntries, 60u);
    const Json encoded = Json::parse(*json::encode(stats));
    EXPECT_EQ(encoded, Json::parse(R"({"protectedClicks":0,"preventedDoubleClicks":0,
        "leftClicks":0,"rightClicks":0,"middleClicks":0,"sideClicks":0,"logs":[]})"));
}

TEST(MouseActivityStats, RecordsAPreventedRepeat) {
    MouseActivityStats stats;
    stats.record(Event::preventedDoubleClick(B::side, 80, 200), Date{757382461.25});
    EXPECT_FALSE(stats.isEmpty());
    EXPECT_EQ(stats.preventedDoubleClicks, 1);
    EXPECT_EQ(stats.protectedClicks, 0);
    EXPECT_EQ(stats.sideClicks, 1);
    EXPECT_EQ(stats.leftClicks + stats.rightClicks + stats.middleClicks, 0);
    ASSERT_EQ(stats.logs.size(), 1u);
    const auto& entry = stats.logs[0];
    EXPECT_EQ(entry.kind, MouseActivityKind::preventedDoubleClick);
    EXPECT_EQ(entry.button, B::side);
    EXPECT_EQ(entry.gapMs, std::optional<std::int64_t>(80));
    EXPECT_EQ(entry.debounceTimeMs, 200);
    EXPECT_EQ(entry.date, Date{757382461.25});
    EXPECT_EQ(stats.lastUpdated, entry.date);
    EXPECT_EQ(entry.id.bytes()[6] >> 4, 4);  // a fresh random identifier

    const Json encoded = Json::parse(*json::encode(stats));
    EXPECT_EQ(encoded["lastUpdated"], 757382461.25);
    EXPECT_EQ(encoded["logs"][0]["date"], 757382461.25);
    EXPECT_EQ(encoded["logs"][0]["id"], entry.id.uuidString());
}

TEST(MouseActivityStats, ProtectedClickWithoutGapHasNoGapInItsEntry) {
    MouseActivityStats stats;
    stats.record(Event::protectedClick(B::left, std::nullopt, 120), Date{1});
    ASSERT_EQ(stats.logs.size(), 1u);
    EXPECT_FALSE(stats.logs[0].gapMs);
    const Json entry = Json::parse(*json::encode(stats))["logs"][0];
    EXPECT_FALSE(entry.contains("gapMs"));
    EXPECT_EQ(entry["kind"], "protectedClick");
    EXPECT_EQ(entry["button"], "left");
}

TEST(MouseActivityStats, CountsByKindAndByClass) {
    const Event events[] = {
        Event::protectedClick(B::left, 300, 200),       Event::protectedClick(B::left, {}, 200),
        Event::preventedDoubleClick(B::left, 40, 200),  Event::protectedClick(B::right, 500, 90),
        Event::preventedDoubleClick(B::middle, 10, 90), Event::protectedClick(B::side, {}, 90),
        Event::preventedDoubleClick(B::side, 5, 90),
    };
    MouseActivityStats stats;
    for (std::size_t i = 0; i < std::size(events); ++i) stats.record(events[i], Date{double(i)});
    EXPECT_EQ(stats.protectedClicks, 4);
    EXPECT_EQ(stats.preventedDoubleClicks, 3);
    EXPECT_EQ(stats.leftClicks, 3);
    EXPECT_EQ(stats.rightClicks, 1);
    EXPECT_EQ(stats.middleClicks, 1);
    EXPECT_EQ(stats.sideClicks, 2);
    EXPECT_EQ(stats.lastUpdated, Date{6});
    ASSERT_EQ(stats.logs.size(), 7u);
    EXPECT_EQ(stats.logs.front().date, Date{6});  // newest first
    EXPECT_EQ(stats.logs.back().date, Date{0});
    EXPECT_EQ(stats.logs[3].button, B::right);
    EXPECT_EQ(stats.logs[3].gapMs, std::optional<std::int64_t>(500));
}

TEST(MouseActivityStats, KeepsTheNewestSixtyEntries) {
    MouseActivityStats stats;
    for (int i = 0; i < 61; ++i) {
        stats.record(Event::protectedClick(B::right, i, 200), Date{double(i)});
    }
    EXPECT_EQ(stats.protectedClicks, 61);
    EXPECT_EQ(stats.rightClicks, 61);
    ASSERT_EQ(stats.logs.size(), 60u);
    EXPECT_EQ(stats.logs.front().gapMs, std::optional<std::int64_t>(60));
    EXPECT_EQ(stats.logs.back().gapMs, std::optional<std::int64_t>(1));  // the first is gone
    for (std::size_t i = 1; i < stats.logs.size(); ++i) {
        EXPECT_GT(stats.logs[i - 1].date, stats.logs[i].date);
        EXPECT_NE(stats.logs[i - 1].id, stats.logs[i].id);
    }
}

TEST(MouseActivityStats, CountersStopAtTheirLimitInsteadOfOverflowing) {
    // A stored value is taken as written, so it may already hold the largest count.
    MouseActivityStats stats;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    stats.protectedClicks = kMax;
    stats.preventedDoubleClicks = kMax;
    stats.leftClicks = kMax;
    stats.sideClicks = kMax;
    stats.record(Event::protectedClick(B::left, 1, 200), Date{1});
    stats.record(Event::preventedDoubleClick(B::side, 1, 200), Date{2});
    EXPECT_EQ(stats.protectedClicks, kMax);
    EXPECT_EQ(stats.preventedDoubleClicks, kMax);
    EXPECT_EQ(stats.leftClicks, kMax);
    EXPECT_EQ(stats.sideClicks, kMax);
    EXPECT_EQ(stats.logs.size(), 2u);
}

MouseActivityStats sample() {
    MouseActivityStats stats;
    stats.record(Event::protectedClick(B::left, {}, 120), Date{757382400});
    stats.record(Event::preventedDoubleClick(B::side, 80, 200), Date{757382461.25});
    stats.record(Event::protectedClick(B::middle, 1000, 90), Date{-0.5});
    return stats;
}

TEST(MouseActivityStats, JsonRoundTrip) {
    const MouseActivityStats stats = sample();
    const auto text = json::encode(stats);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::decode<MouseActivityStats>(*text), stats);
}

TEST(MouseActivityStats, StoredValueDecodesAsWritten) {
    std::ifstream in(std::string(CLIKORA_TEST_FIXTURES) + "/stored-activity.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto stats = json::decode<MouseActivityStats>(text.str());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->protectedClicks, 1);
    EXPECT_EQ(stats->preventedDoubleClicks, 1);
    EXPECT_EQ(stats->lastUpdated, Date{757382461.25});
    ASSERT_EQ(stats->logs.size(), 2u);
    EXPECT_EQ(stats->logs[0].id.uuidString(), "9C5B94B1-35AD-49BB-B118-8E8FC24ABF80");
    EXPECT_EQ(stats->logs[0].gapMs, std::optional<std::int64_t>(80));
    EXPECT_EQ(stats->logs[1].date, Date{757382400});
    EXPECT_FALSE(stats->logs[1].gapMs);
}

TEST(MouseActivityStats, DecodingKeepsTheNewestSixtyEntriesAndTakesCountersAsWritten) {
    Json stored = Json::parse(*json::encode(sample()));
    Json logs = Json::array();
    for (int i = 0; i < 75; ++i) {
        Json entry = stored["logs"][0];
        entry["gapMs"] = i;
        logs.push_back(entry);
    }
    stored["logs"] = logs;
    stored["leftClicks"] = 999;  // sums that disagree
    stored["lastUpdated"] = nullptr;
    stored["notes"] = "ignored";
    for (const auto& decoded : {json::decode<MouseActivityStats>(stored.dump()),
                                MouseActivityStats::decode(stored.dump())}) {
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->logs.size(), 60u);
        EXPECT_EQ(decoded->logs.front().gapMs, std::optional<std::int64_t>(0));
        EXPECT_EQ(decoded->logs.back().gapMs, std::optional<std::int64_t>(59));
        EXPECT_EQ(decoded->leftClicks, 999);
        EXPECT_FALSE(decoded->lastUpdated);
    }
}

TEST(MouseActivityStats, EntriesPastTheSixtiethAreNotRead) {
    const MouseActivityStats original = sample();
    Json stored = Json::parse(*json::encode(original));
    Json logs = Json::array();
    for (int i = 0; i < 60; ++i) logs.push_back(stored["logs"][0]);
    // Past the kept entries: anything at all, nested or not, as long as it is JSON.
    logs.push_back("entry");
    logs.push_back(Json::parse(R"({"button": "wheel", "logs": [1, {"x": [2]}]})"));
    logs.push_back(Json::array({Json::object()}));
    stored["logs"] = logs;
    stored["after"] = Json::parse(R"({"logs": [{"button": "wheel"}]})");
    const auto decoded = MouseActivityStats::decode(stored.dump());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->logs.size(), 60u);
    EXPECT_EQ(decoded->logs.back(), original.logs[0]);
    // Text that is no JSON fails, wherever it is.
    EXPECT_FALSE(MouseActivityStats::decode(stored.dump() + "]"));
    EXPECT_FALSE(MouseActivityStats::decode(""));
}

TEST(MouseActivityStats, AnyBadPartFailsTheWholeValue) {
    const Json good = Json::parse(*json::encode(sample()));
    struct Change {
        const char* what;
        std::function<void(Json&)> apply;
    };
    std::vector<Change> changes;
    for (const char* key : {"protectedClicks", "preventedDoubleClicks", "leftClicks", "rightClicks",
                            "middleClicks", "sideClicks", "logs"}) {
        changes.push_back({key, [key](Json& s) { s.erase(key); }});
        changes.push_back({key, [key](Json& s) { s[key] = nullptr; }});
        changes.push_back({key, [key](Json& s) { s[key] = "1"; }});
    }
    for (const char* key : {"id", "date", "button", "kind", "debounceTimeMs"}) {
        changes.push_back({key, [key](Json& s) { s["logs"][1].erase(key); }});
        changes.push_back({key, [key](Json& s) { s["logs"][1][key] = nullptr; }});
        changes.push_back({key, [key](Json& s) { s["logs"][1][key] = Json::array(); }});
    }
    const std::pair<const char*, Json> values[] = {
        {"button", "Left"}, {"button", "wheel"},     {"kind", "prevented"},
        {"kind", 1},        {"id", "1234"},          {"gapMs", "80"},
        {"gapMs", 80.5},    {"debounceTimeMs", 1.5}, {"date", "757382400"},
    };
    for (const auto& [key, value] : values) {
        changes.push_back(
            {key, [key = key, value = value](Json& s) { s["logs"][1][key] = value; }});
    }
    changes.push_back({"lastUpdated", [](Json& s) { s["lastUpdated"] = "yesterday"; }});
    changes.push_back({"count", [](Json& s) { s["sideClicks"] = 1.5; }});
    changes.push_back({"log entry", [](Json& s) { s["logs"][1] = "entry"; }});

    for (const auto& change : changes) {
        Json changed = good;
        change.apply(changed);
        EXPECT_FALSE(json::decode<MouseActivityStats>(changed.dump()))
            << change.what << ": " << changed.dump();
        EXPECT_FALSE(MouseActivityStats::decode(changed.dump()))
            << change.what << ": " << changed.dump();
    }
}

TEST(MouseActivityStats, NonFiniteDateFailsEncoding) {
    MouseActivityStats stats = sample();
    stats.lastUpdated = Date{std::numeric_limits<double>::infinity()};
    EXPECT_FALSE(json::encode(stats));
    stats = sample();
    stats.logs[1].date = Date{std::nan("")};
    EXPECT_FALSE(json::encode(stats));
}

TEST(MouseActivityStats, EqualityComparesEverything) {
    const MouseActivityStats base = sample();
    EXPECT_EQ(base, base);
    MouseActivityStats changed = base;
    changed.logs[0].gapMs = std::nullopt;
    EXPECT_NE(changed, base);
    changed = base;
    changed.lastUpdated = std::nullopt;
    EXPECT_NE(changed, base);
    changed = base;
    changed.logs[0].id = Uuid::random();
    EXPECT_NE(changed, base);
    changed = base;
    changed.middleClicks += 1;
    EXPECT_NE(changed, base);
}

}  // namespace
}  // namespace clikora
