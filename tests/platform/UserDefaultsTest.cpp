#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "platform/PropertyValuePrinter.h"
#include "platform/sim/MemoryUserDefaults.h"

namespace clikora::platform {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Reading {
    const char* name;
    std::optional<PropertyValue> stored;
    bool boolean;
    std::int64_t integer;
    double number;
    std::optional<std::string> text;
};

TEST(UserDefaults, LenientReadingsOfEveryStoredKind) {
    const Reading cases[] = {
        {"absent", std::nullopt, false, 0, 0, std::nullopt},
        {"true", true, true, 1, 1, std::nullopt},
        {"false", false, false, 0, 0, std::nullopt},
        {"integer 0", 0, false, 0, 0, "0"},
        {"integer 7", 7, true, 7, 7, "7"},
        {"integer -3", -3, true, -3, -3, "-3"},
        {"largest integer", kMax, true, kMax, 9223372036854775807.0, "9223372036854775807"},
        {"double 2.9", 2.9, true, 2, 2.9, "2.9"},
        {"double -2.9", -2.9, true, -2, -2.9, "-2.9"},
        {"double 0.4", 0.4, true, 0, 0.4, "0.4"},
        {"double 0", 0.0, false, 0, 0, "0"},
        {"huge double", 1e300, true, kMax, 1e300, "1e+300"},
        {"negative infinity", -kInf, true, kMin, -kInf, "-inf"},
        {"text YES", "YES", true, 0, 0, "YES"},
        {"text true", "true", true, 0, 0, "true"},
        {"text no", "no", false, 0, 0, "no"},
        {"blanks, sign and zeros", "  +007", true, 7, 7, "  +007"},
        {"negative zero", "-0", false, 0, 0, "-0"},
        {"only zeros", "000", false, 0, 0, "000"},
        {"leading integer", "  42abc", true, 42, 42, "  42abc"},
        {"leading number", "-12.5e1x", true, -12, -125, "-12.5e1x"},
        {"fraction without a digit before it", ".5", false, 0, 0.5, ".5"},
        {"beyond 64 bits", "99999999999999999999", true, kMax, 1e20, "99999999999999999999"},
        {"beyond 64 bits, negative", "-99999999999999999999", true, kMin, -1e20,
         "-99999999999999999999"},
        {"smallest integer as text", "-9223372036854775808", true, kMin, -9223372036854775808.0,
         "-9223372036854775808"},
        {"no number", "abc", false, 0, 0, "abc"},
        {"empty text", "", false, 0, 0, ""},
        {"data", Bytes{1, 2}, false, 0, 0, std::nullopt},
        {"list", PropertyValue::stringList({"1"}), false, 0, 0, std::nullopt},
        {"dictionary", PropertyValue::Dictionary{{"a", 1}}, false, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        sim::MemoryUserDefaults defaults;
        if (c.stored) defaults.set("key", *c.stored);
        EXPECT_EQ(defaults.objectExists("key"), c.stored.has_value()) << c.name;
        EXPECT_EQ(defaults.boolValue("key"), c.boolean) << c.name;
        EXPECT_EQ(defaults.integerValue("key"), c.integer) << c.name;
        EXPECT_EQ(defaults.doubleValue("key"), c.number) << c.name;
        EXPECT_EQ(defaults.string("key"), c.text) << c.name;
    }
}

TEST(UserDefaults, NaNReadsAsZeroIntegerButStaysADouble) {
    sim::MemoryUserDefaults defaults;
    defaults.set("key", std::nan(""));
    EXPECT_EQ(defaults.integerValue("key"), 0);
    EXPECT_TRUE(std::isnan(defaults.doubleValue("key")));
    EXPECT_EQ(UserDefaults::lenientInteger(PropertyValue(-std::nan(""))), 0);
}

TEST(UserDefaults, StrictReadingsAnswerOnlyTheirKind) {
    sim::MemoryUserDefaults defaults;
    defaults.set("data", Bytes{0, 255});
    defaults.set("texts", PropertyValue::stringList({"shift", "option"}));
    defaults.set("empty list", PropertyValue::Array{});
    defaults.set("mixed", PropertyValue::Array{PropertyValue("shift"), PropertyValue(1)});
    defaults.set("dictionary", PropertyValue::Dictionary{{"a", true}});
    defaults.set("text", "shift");

    EXPECT_EQ(defaults.data("data"), (Bytes{0, 255}));
    EXPECT_FALSE(defaults.data("text"));
    EXPECT_EQ(defaults.stringList("texts"), (std::vector<std::string>{"shift", "option"}));
    EXPECT_EQ(defaults.stringList("empty list"), std::vector<std::string>{});
    EXPECT_FALSE(defaults.stringList("mixed"));
    EXPECT_FALSE(defaults.stringList("text"));
    EXPECT_FALSE(defaults.stringList("missing"));
    ASSERT_TRUE(defaults.dictionary("dictionary"));
    EXPECT_EQ(defaults.dictionary("dictionary")->at("a"), PropertyValue(true));
    EXPECT_FALSE(defaults.dictionary("data"));
}

TEST(MemoryUserDefaults, SetReplaceRemove) {
    sim::MemoryUserDefaults defaults;
    defaults.set("a", 1);
    defaults.set("a", "one");  // a new kind replaces the old value
    defaults.set("b", true);
    defaults.remove("b");
    defaults.remove("never stored");
    EXPECT_EQ(defaults.object("a"), PropertyValue("one"));
    EXPECT_FALSE(defaults.object("b"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.snapshot().size(), 1u);
}

TEST(MemoryUserDefaults, ConcurrentWritersAndReaders) {
    sim::MemoryUserDefaults defaults;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "key" + std::to_string(t);
            for (int i = 0; i < 1000; ++i) {
                defaults.set(key, i);
                (void)defaults.integerValue("key" + std::to_string((t + 1) % 4));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(defaults.integerValue("key" + std::to_string(t)), 999);
}

// A produced value is built when it is read; a later producer, set() or remove() replaces one
// not yet run; a producer that answers none leaves the value as it was.
TEST(MemoryUserDefaults, ProducedValuesAreBuiltWhenRead) {
    sim::MemoryUserDefaults defaults;
    std::vector<std::string> ran;
    const auto producer = [&](std::string name, std::optional<PropertyValue> value) {
        return [&ran, name, value] {
            ran.push_back(name);
            return value;
        };
    };

    defaults.setProduced("k", producer("first", PropertyValue(1)));
    defaults.setProduced("k", producer("second", PropertyValue(2)));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(defaults.object("k"), PropertyValue(2));
    EXPECT_EQ(defaults.object("k"), PropertyValue(2));
    EXPECT_EQ(ran, std::vector<std::string>{"second"});

    defaults.setProduced("k", producer("fails", std::nullopt));
    EXPECT_EQ(defaults.object("k"), PropertyValue(2));

    defaults.setProduced("k", producer("replaced", PropertyValue(3)));
    defaults.set("k", 4);
    EXPECT_EQ(defaults.object("k"), PropertyValue(4));
    defaults.setProduced("k", producer("removed", PropertyValue(5)));
    defaults.remove("k");
    EXPECT_FALSE(defaults.objectExists("k"));

    defaults.setProduced("other", producer("snapshot", PropertyValue("x")));
    EXPECT_EQ(defaults.snapshot().at("other"), PropertyValue("x"));
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "fails", "snapshot"}));
}

}  // namespace
}  // namespace clikora::platform
