#include "support/JsonCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace clikora {
namespace {

using json::Json;

enum class Shade { pale, deep };
constexpr auto rawTable(Shade) {
    return RawTable<Shade, 2>{{{Shade::pale, "pale"}, {Shade::deep, "deep"}}};
}

// A small record using every helper, the way the settings types do.
struct Sample {
    Uuid id;
    Date when;
    Shade shade = Shade::pale;
    std::optional<std::int64_t> count;
    double ratio = 0;

    bool operator==(const Sample&) const = default;

    Json toJson() const {
        Json object = {{"id", id.uuidString()},
                       {"when", json::encodeDate(when)},
                       {"shade", rawValue(shade)},
                       {"ratio", json::encodeDouble(ratio)}};
        if (count) object["count"] = *count;
        return object;
    }
    static Sample fromJson(const Json& value) {
        Sample s;
        s.id = json::decodeUuid(json::member(value, "id"));
        s.when = json::decodeDate(json::member(value, "when"));
        s.shade = json::decodeEnum<Shade>(json::member(value, "shade"));
        if (auto* count = json::optionalMember(value, "count")) s.count = json::decodeInt64(*count);
        s.ratio = json::decodeDouble(json::member(value, "ratio"));
        return s;
    }
};

const char* kId = "6B29FC40-CA47-4C76-9B58-93B9D6E1A4F0";

TEST(JsonCoding, RoundTripLeavesAbsentOptionalsOut) {
    Sample sample{*Uuid::parse(kId), Date{-12.5}, Shade::deep, std::nullopt, 0.25};
    const auto text = json::encode(sample);
    ASSERT_TRUE(text);
    const Json parsed = Json::parse(*text);
    EXPECT_FALSE(parsed.contains("count"));
    EXPECT_EQ(parsed["id"], kId);
    EXPECT_EQ(parsed["when"], -12.5);
    EXPECT_EQ(parsed["shade"], "deep");
    EXPECT_EQ(text->find('\n'), std::string::npos);
    EXPECT_EQ(json::decode<Sample>(*text), sample);

    sample.count = -7;
    EXPECT_EQ(json::decode<Sample>(*json::encode(sample)), sample);
}

TEST(JsonCoding, NullOrMissingOptionalReadsAsAbsentAndUnknownMembersAreIgnored) {
    const auto decoded = json::decode<Sample>(
        R"({"id":"6b29fc40-ca47-4c76-9b58-93b9d6e1a4f0","when":3,"shade":"pale","count":null,)"
        R"("ratio":1,"extra":{"anything":[1,2]}})");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->count);
    EXPECT_EQ(decoded->id.uuidString(), kId);
    EXPECT_EQ(decoded->when, Date{3});
    EXPECT_EQ(decoded->ratio, 1.0);
}

TEST(JsonCoding, EveryKindOfDecodeFailureFailsTheWholeValue) {
    const Json good = Json::parse(
        R"({"id":"6B29FC40-CA47-4C76-9B58-93B9D6E1A4F0","when":0.5,"shade":"pale","ratio":2})");
    ASSERT_TRUE(json::decode<Sample>(good.dump()));
    struct Change {
        const char* what;
        const char* member;
        Json value;  // null here removes the member
        bool remove;
    };
    const Change changes[] = {
        {"missing required", "ratio", nullptr, true},
        {"null in required", "ratio", nullptr, false},
        {"text for a number", "ratio", "2", false},
        {"Boolean for a number", "ratio", true, false},
        {"number for a date given as text", "when", "0.5", false},
        {"unknown raw text", "shade", "Pale", false},
        {"number for a raw text", "shade", 1, false},
        {"not a UUID", "id", "6B29FC40-CA47-4C76-9B58-93B9D6E1A4F", false},
        {"UUID as a number", "id", 12, false},
        {"fraction for an integer", "count", 1.5, false},
        {"integer beyond 64 bits", "count", 18446744073709551615u, false},
        {"text for an optional integer", "count", "3", false},
    };
    for (const auto& change : changes) {
        Json changed = good;
        if (change.remove) {
            changed.erase(change.member);
        } else {
            changed[change.member] = change.value;
        }
        EXPECT_FALSE(json::decode<Sample>(changed.dump())) << change.what;
    }
    EXPECT_FALSE(json::decode<Sample>("[]"));
    EXPECT_FALSE(json::decode<Sample>("null"));
    EXPECT_FALSE(json::decode<Sample>(""));
    EXPECT_FALSE(json::decode<Sample>(good.dump() + "x"));
    EXPECT_FALSE(json::decode<Sample>(R"({"id":"6B29FC40-CA47-4C76-9B58-93B9D6E1A4F0",)"));
}

TEST(JsonCoding, NonFiniteNumbersFailEncoding) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(json::encode(Sample{Uuid{}, Date{}, Shade::pale, {}, bad}));
        EXPECT_FALSE(json::encode(Sample{Uuid{}, Date{bad}, Shade::pale, {}, 0}));
        EXPECT_FALSE(json::encodeList(
            std::vector<Sample>{Sample{}, Sample{Uuid{}, Date{bad}, Shade::pale, {}, 0}}));
    }
}

TEST(JsonCoding, ListsDecodeAsOneValue) {
    const Sample a{*Uuid::parse(kId), Date{1}, Shade::pale, 3, 0.5};
    const Sample b{Uuid::random(), Date{2}, Shade::deep, {}, -1};
    const auto text = json::encodeList(std::vector<Sample>{a, b});
    ASSERT_TRUE(text);
    EXPECT_EQ(json::decodeList<Sample>(*text), (std::vector<Sample>{a, b}));
    EXPECT_EQ(json::decodeList<Sample>("[]"), std::vector<Sample>{});

    Json list = Json::parse(*text);
    list[1]["shade"] = "grey";
    EXPECT_FALSE(json::decodeList<Sample>(list.dump()));
    EXPECT_FALSE(json::decodeList<Sample>(Json::parse(*text)[0].dump()));  // not an array
}

TEST(JsonCoding, IntegerReadings) {
    struct Case {
        Json value;
        std::optional<std::int64_t> int64;
        std::optional<std::uint32_t> uint32;
    };
    const Case cases[] = {
        {0, 0, 0u},
        {-1, -1, std::nullopt},
        {200, 200, 200u},
        {200.0, 200, 200u},
        {200.5, std::nullopt, std::nullopt},
        {4294967295u, 4294967295, 4294967295u},
        {4294967296u, 4294967296, std::nullopt},
        {9223372036854775807, 9223372036854775807, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
         std::nullopt},
        {9223372036854775808u, std::nullopt, std::nullopt},
        {9223372036854775808.0, std::nullopt, std::nullopt},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {1e300, std::nullopt, std::nullopt},
        {"1", std::nullopt, std::nullopt},
        {true, std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::int64_t> int64;
        std::optional<std::uint32_t> uint32;
        try {
            int64 = json::decodeInt64(c.value);
        } catch (const json::DecodeError&) {
        }
        try {
            uint32 = json::decodeUInt32(c.value);
        } catch (const json::DecodeError&) {
        }
        EXPECT_EQ(int64, c.int64) << c.value.dump();
        EXPECT_EQ(uint32, c.uint32) << c.value.dump();
    }
}

TEST(JsonCoding, BooleansAndTextAreStrict) {
    EXPECT_TRUE(json::decodeBool(true));
    EXPECT_THROW(json::decodeBool(1), json::DecodeError);
    EXPECT_THROW(json::decodeBool("true"), json::DecodeError);
    EXPECT_EQ(json::decodeString("x"), "x");
    EXPECT_THROW(json::decodeString(1), json::DecodeError);
    EXPECT_EQ(json::decodeDouble(3), 3.0);
    EXPECT_THROW(json::decodeDouble(false), json::DecodeError);
    EXPECT_THROW(json::member(Json::array(), "a"), json::DecodeError);
    EXPECT_THROW(json::optionalMember("text", "a"), json::DecodeError);
}

}  // namespace
}  // namespace clikora

namespace clikora::json {
namespace {

// The elements of an array, one at a time, as a whole parse would give them; anything that is
// not one array fails whole.
TEST(ForEachArrayElement, HandsOverWhatAWholeParseWouldGiveOrFails) {
    const char* reads[] = {
        "[]",
        " [ 1 , \"two\" , [3, [4]] , {\"five\": {\"]\": \"[\\\"}\"}}, true, null, -2.5e3 ] \n",
        "[\"a,b\", \"\\\\\", {}]",
    };
    for (const char* text : reads) {
        SCOPED_TRACE(text);
        std::vector<Json> elements;
        ASSERT_TRUE(forEachArrayElement(text, [&](const Json& e) { elements.push_back(e); }));
        EXPECT_EQ(Json(elements), Json::parse(text));
    }
    const char* fails[] = {"",        "{}",    "1",      "[",     "[1,]",
                           "[1 2]",   "[1] x", "[[1}]",  "[\"a]", "[{\"a\": }]",
                           "[1],[2]", "[,1]",  "[1,,2]", "[tru]", "[{]}"};
    for (const char* text : fails) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(forEachArrayElement(text, [](const Json&) {}));
    }
    // An element that the taker refuses fails the whole array.
    EXPECT_FALSE(forEachArrayElement("[1, 2]", [](const Json& e) {
        if (e == 2) throw DecodeError("no");
    }));
}

}  // namespace
}  // namespace clikora::json
