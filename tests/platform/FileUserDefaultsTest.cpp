#include "platform/linux/FileUserDefaults.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/ClockLatch.h"
#include "platform/PropertyValuePrinter.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;
using Values = FileUserDefaults::Values;

fs::path makeTemporaryDirectory() {
    std::string pattern = ::testing::TempDir() + "clikora-defaults-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return made ? fs::path(made) : fs::path();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// The values of a file that reads whole; none for anything else.
std::optional<Values> readValues(const fs::path& path) {
    auto decoded = FileUserDefaults::decode(readFile(path));
    if (!decoded || !decoded->droppedKeys.empty() || !decoded->tooLargeKeys.empty()) {
        return std::nullopt;
    }
    return decoded->values;
}

// Temporary files a writer left in `folder`.
std::vector<fs::path> temporaries(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class FileUserDefaultsTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code error;
        fs::remove_all(directory_, error);
    }
    fs::path directory_ = makeTemporaryDirectory();
    fs::path path_ = directory_ / "com.example.test.json";
};

// Every kind the store holds, with the edges of each.
Values everyKind() {
    Bytes allBytes;
    for (int b = 0; b < 256; ++b) allBytes.push_back(std::uint8_t(b));
    return {
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"integral double", 2.0},  // must come back a double, not an integer
        {"fraction", 0.1},
        {"negative zero", -0.0},
        {"tiny", 5e-324},
        {"huge", 1.7976931348623157e308},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"negative infinity", -std::numeric_limits<double>::infinity()},
        {"text", "Grüße \"quoted\" \\ / \n\t \u2028"},
        {"empty text", ""},
        {"text like a tag", "$data"},
        {"empty data", Bytes{}},
        {"one byte", Bytes{0xFF}},
        {"two bytes", Bytes{0x00, 0x10}},
        {"three bytes", Bytes{1, 2, 3}},
        {"all bytes", allBytes},
        {"empty list", PropertyValue::Array{}},
        {"list", PropertyValue::Array{PropertyValue(1), PropertyValue("two"), PropertyValue(3.5),
                                      PropertyValue(Bytes{9}),
                                      PropertyValue(PropertyValue::Array{PropertyValue(false)})}},
        {"empty dictionary", PropertyValue::Dictionary{}},
        {"nested dictionary",
         PropertyValue::Dictionary{
             {"$data", "not data"},
             {"inner", PropertyValue::Dictionary{{"deeper", PropertyValue::Dictionary{{"x", 1}}},
                                                 {"bytes", Bytes{7, 8}},
                                                 {"ratio", -2.5}}},
             {"list", PropertyValue::stringList({"a", "b"})}}},
        {"", "empty key"},
    };
}

void expectSameValues(const Values& actual, const Values& expected) {
    EXPECT_EQ(actual, expected);
    for (const auto& [key, value] : expected) {
        auto it = actual.find(key);
        ASSERT_NE(it, actual.end()) << key;
        // -0.0 == 0.0 and 2 == 2.0 would hide a change of sign or kind.
        if (const double* d = value.asDouble()) {
            ASSERT_TRUE(it->second.isDouble()) << key;
            EXPECT_EQ(std::signbit(*d), std::signbit(*it->second.asDouble())) << key;
        }
    }
}

TEST_F(FileUserDefaultsTest, FormatRoundTripsEveryKind) {
    const Values values = everyKind();
    const std::string text = FileUserDefaults::encode(values);
    const auto decoded = FileUserDefaults::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->droppedKeys.empty());
    expectSameValues(decoded->values, values);

    Values notANumber{{"nan", std::nan("")}};
    const auto nan = FileUserDefaults::decode(FileUserDefaults::encode(notANumber));
    ASSERT_TRUE(nan && nan->values.count("nan"));
    ASSERT_TRUE(nan->values.at("nan").isDouble());
    EXPECT_TRUE(std::isnan(*nan->values.at("nan").asDouble()));
}

TEST_F(FileUserDefaultsTest, StoredValuesComeBackAfterARestart) {
    {
        FileUserDefaults defaults(path_);
        for (const auto& [key, value] : everyKind()) defaults.set(key, value);
        defaults.set("removed", 1);
        defaults.remove("removed");
        EXPECT_TRUE(defaults.synchronize());
    }
    FileUserDefaults reopened(path_);
    Values read;
    for (const auto& [key, value] : everyKind()) {
        if (auto stored = reopened.object(key)) read.emplace(key, *stored);
    }
    expectSameValues(read, everyKind());
    EXPECT_FALSE(reopened.object("removed"));
    EXPECT_FALSE(reopened.setAsidePath());
}

std::string nested(int depth) {
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

TEST_F(FileUserDefaultsTest, TextThatIsNoSettingsFileIsRejectedWhole) {
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        "{\"truncated\": ",
        "{\"a\": 1",
        "{\"a\": 1,}",
        "{\"a\": }",
        "{\"a\" 1}",
        "{a: 1}",
        "{\"a\": [1}, \"b\": 2}",
        "{\"a\": \"unterminated}",
        "{\"a\": 1} trailing",
        "{\"a\": 1}{}",
        // Deeper than anything the store writes: thousands of levels once crashed the reader.
        "{\"a\": " + nested(6000) + "}",
        "{\"a\": " + nested(FileUserDefaults::kMaxNesting) + "}",
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(FileUserDefaults::decode(text)) << text.substr(0, 40);
    }
    // The deepest nesting allowed still reads; the top-level object is one level.
    const auto deepest =
        FileUserDefaults::decode("{\"a\": " + nested(FileUserDefaults::kMaxNesting - 1) + "}");
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->values.count("a"), 1u);
    EXPECT_EQ(FileUserDefaults::decode("\xEF\xBB\xBF {} \n")->values, Values{});
}

TEST_F(FileUserDefaultsTest, OneValueThatDoesNotReadCostsOnlyItsKey) {
    const char* badValues[] = {
        "null",
        "[1, null]",
        "18446744073709551615",
        "1e400",
        "-1e400",
        "tru",
        "[1,,2]",
        "\"\\ud800\"",
        "\"\\udc00 alone\"",
        "\"\\x\"",
        "\"\xFF\xFE\"",
        "\"\xED\xA0\x80\"",  // a surrogate written out in UTF-8
        "{\"b\": 1}",
        "{}",
        "{\"$data\": \"AQ==\", \"$double\": \"nan\"}",
        "{\"$data\": \"AQ=\"}",
        "{\"$data\": \"A===\"}",
        "{\"$data\": \"AQ==AQ==\"}",
        "{\"$data\": \"A*==\"}",
        "{\"$data\": 1}",
        "{\"$double\": \"NaN\"}",
        "{\"$dictionary\": [1]}",
        "{\"$dictionary\": {\"x\": null}}",
        "[[1, 2], {\"$dictionary\": {\"x\": {\"$data\": \"!\"}}}]",
    };
    for (const char* bad : badValues) {
        const std::string text = std::string("{\"first\": [1, \"two\"], \"bad\": ") + bad +
                                 ", \"last\": {\"$data\": \"AQI=\"}}";
        const auto decoded = FileUserDefaults::decode(text);
        ASSERT_TRUE(decoded) << bad;
        EXPECT_EQ(decoded->values,
                  (Values{{"first", PropertyValue::Array{PropertyValue(1), PropertyValue("two")}},
                          {"last", Bytes{1, 2}}}))
            << bad;
        EXPECT_EQ(decoded->droppedKeys, std::vector<std::string>{"bad"}) << bad;
    }
    // A key that does not read is dropped with its value and named as the file spells it.
    const auto badKey = FileUserDefaults::decode("{\"\\ud800key\": 1, \"good\": 2}");
    ASSERT_TRUE(badKey);
    EXPECT_EQ(badKey->values, (Values{{"good", 2}}));
    EXPECT_EQ(badKey->droppedKeys, std::vector<std::string>{"\\ud800key"});
    // A repeated key: the last one counts.
    EXPECT_EQ(FileUserDefaults::decode("{\"a\": 1, \"a\": 2}")->values, (Values{{"a", 2}}));
}

TEST_F(FileUserDefaultsTest, ChangesReachTheDiskAfterSynchronize) {
    FileUserDefaults defaults(path_);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_FALSE(fs::exists(path_)) << "nothing changed, so nothing is written";
    for (int i = 0; i < 500; ++i) defaults.set("counter", i);
    defaults.set("name", "last");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readValues(path_), (Values{{"counter", 499}, {"name", "last"}}));
    EXPECT_TRUE(temporaries(directory_).empty());
}

TEST_F(FileUserDefaultsTest, DestructionWritesWhatIsPending) {
    sim::VirtualClock clock;
    {
        FileUserDefaults defaults(path_, {{}, &clock});
        defaults.set("a", 1);
    }
    EXPECT_EQ(readValues(path_), (Values{{"a", 1}}));
}

TEST_F(FileUserDefaultsTest, ABurstOfChangesIsWrittenOnceAfterTheDelay) {
    sim::VirtualClock clock;
    int writes = 0;
    FileUserDefaults defaults(path_, {[&] { ++writes; }, &clock});
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "an idle store waits for nothing";

    for (int i = 0; i < 100; ++i) defaults.set("counter", i);
    defaults.set("other", "x");
    clock.advance(FileUserDefaults::kWriteDelay * 0.9);
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(fs::exists(path_));
    clock.advance(FileUserDefaults::kWriteDelay * 0.1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(readValues(path_), (Values{{"counter", 99}, {"other", "x"}}));
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "once written, nothing wakes the writer";

    // A steady stream is written about once per delay, never once per change.
    const int steps = 50;
    const double step = FileUserDefaults::kWriteDelay / 10;
    for (int i = 0; i < steps; ++i) {
        defaults.set("counter", 1000 + i);
        clock.advance(step);
    }
    EXPECT_GE(writes, 1 + int(steps * step / FileUserDefaults::kWriteDelay) - 1);
    EXPECT_LE(writes, 1 + int(steps * step / FileUserDefaults::kWriteDelay) + 1);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(readValues(path_), (Values{{"counter", 1000 + steps - 1}, {"other", "x"}}));
}

TEST_F(FileUserDefaultsTest, SettingWhatIsStoredWritesNothing) {
    {
        FileUserDefaults defaults(path_);
        for (const auto& [key, value] : everyKind()) defaults.set(key, value);
        defaults.set("nan", std::nan(""));
        ASSERT_TRUE(defaults.synchronize());
    }
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    sim::VirtualClock clock;
    int writes = 0;
    {
        FileUserDefaults defaults(path_, {[&] { ++writes; }, &clock});
        for (const auto& [key, value] : everyKind()) defaults.set(key, value);
        defaults.set("nan", std::nan(""));
        defaults.remove("never stored");
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(writes, 0);
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";

    // A change of sign or of kind is a change, though == would call it none.
    FileUserDefaults defaults(path_, {[&] { ++writes; }, &clock});
    defaults.set("zero", 0.0);
    defaults.set("negative zero", 0.0);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(writes, 1);
    const auto stored = readValues(path_);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->at("zero").isDouble());
    EXPECT_FALSE(std::signbit(*stored->at("negative zero").asDouble()));
}

// Builds `value` when run, counting its runs.
struct CountingProducer {
    PropertyValue value;
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

    UserDefaults::Producer operator()() const {
        return [value = value, runs = runs]() -> std::optional<PropertyValue> {
            ++*runs;
            return value;
        };
    }
};

// A burst of produced values is one change: only the last producer runs, once, when the file is
// written, and the file holds what set() of that value would have written.
TEST_F(FileUserDefaultsTest, AProducedValueIsBuiltOnceWhenWrittenAndStoredAsASetOne) {
    const PropertyValue stats = everyKind().at("nested dictionary");
    sim::VirtualClock clock;
    int writes = 0;
    FileUserDefaults defaults(path_, {[&] { ++writes; }, &clock});
    std::vector<CountingProducer> producers;
    for (int i = 0; i < 100; ++i) producers.push_back({stats});
    for (const auto& producer : producers) defaults.setProduced("stats", producer());
    clock.advance(FileUserDefaults::kWriteDelay * 0.9);
    EXPECT_EQ(writes, 0);
    clock.advance(FileUserDefaults::kWriteDelay * 0.1);
    EXPECT_EQ(writes, 1);
    for (std::size_t i = 0; i + 1 < producers.size(); ++i) EXPECT_EQ(*producers[i].runs, 0) << i;
    EXPECT_EQ(*producers.back().runs, 1);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    const fs::path setPath = directory_ / "set.json";
    {
        FileUserDefaults set(setPath);
        set.set("stats", stats);
    }
    EXPECT_EQ(readFile(path_), readFile(setPath));

    // Built, the value is kept: neither a read nor the next write builds it again.
    EXPECT_EQ(defaults.object("stats"), stats);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(*producers.back().runs, 1);
    EXPECT_EQ(writes, 1);
}

// A read builds a pending value; a later set() or remove() replaces a producer not yet run; a
// producer that answers none leaves the value as it was.
TEST_F(FileUserDefaultsTest, ProducedValuesFollowTheLastChangeOfTheirKey) {
    FileUserDefaults defaults(path_);
    CountingProducer first{1}, second{2};
    defaults.setProduced("k", first());
    defaults.setProduced("k", second());
    EXPECT_EQ(defaults.integerValue("k"), 2);
    EXPECT_EQ(*first.runs, 0);
    EXPECT_EQ(*second.runs, 1);

    defaults.setProduced("k", [] { return std::optional<PropertyValue>(); });
    EXPECT_EQ(defaults.integerValue("k"), 2);

    CountingProducer replaced{3}, removed{5};
    defaults.setProduced("k", replaced());
    defaults.set("k", 4);
    defaults.setProduced("gone", removed());
    defaults.remove("gone");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(*replaced.runs, 0);
    EXPECT_EQ(*removed.runs, 0);
    EXPECT_EQ(readValues(path_), (Values{{"k", 4}}));
}

// A change that comes while a value is being built for the file is newer and wins, and it is
// not kept waiting for the building. The producer is held until the change is made.
TEST_F(FileUserDefaultsTest, AChangeWhileAValueIsBuiltWinsOverIt) {
    struct Case {
        const char* name;
        std::function<void(FileUserDefaults&)> change;
        std::optional<PropertyValue> expected;
    };
    const Case cases[] = {
        {"set", [](FileUserDefaults& d) { d.set("stats", "newer"); }, PropertyValue("newer")},
        {"remove", [](FileUserDefaults& d) { d.remove("stats"); }, std::nullopt},
        {"newer producer",
         [](FileUserDefaults& d) {
             d.setProduced("stats", [] { return std::optional<PropertyValue>("newer"); });
         },
         PropertyValue("newer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(path_, ignored);
        sim::VirtualClock clock;
        test::ClockLatch latch(clock);
        FileUserDefaults defaults(path_, {{}, &clock});
        defaults.set("stats", "older");
        defaults.set("other", 1);
        ASSERT_TRUE(defaults.synchronize());
        std::atomic<bool> building = false;
        defaults.setProduced("stats", [&]() -> std::optional<PropertyValue> {
            building = true;
            latch.wait();
            return PropertyValue("produced");
        });
        clock.advance(FileUserDefaults::kWriteDelay);  // the writer now waits in the producer
        ASSERT_TRUE(building);
        c.change(defaults);
        latch.open();
        clock.settle();
        EXPECT_EQ(defaults.object("stats"), c.expected);
        ASSERT_TRUE(defaults.synchronize());
        Values expected{{"other", 1}};
        if (c.expected) expected.emplace("stats", *c.expected);
        EXPECT_EQ(readValues(path_), expected);
    }
}

// Holds the writer just before its replacement and runs `hook` there.
struct ReplaceGate {
    std::mutex mutex;
    int replaces = 0;
    std::function<void()> hook;

    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mutex);
            ++replaces;
            if (hook) hook();
        };
    }
};

TEST_F(FileUserDefaultsTest, ReplacementIsAtomic) {
    {
        FileUserDefaults defaults(path_);
        defaults.set("version", 1);
        ASSERT_TRUE(defaults.synchronize());
    }
    // Just before the swap the old file is whole and the new one complete beside it.
    std::optional<Values> atPath, atTemporary;
    ReplaceGate gate;
    gate.hook = [&] {
        atPath = readValues(path_);
        const auto found = temporaries(directory_);
        ASSERT_EQ(found.size(), 1u);
        atTemporary = readValues(found.front());
        struct stat status {};
        ASSERT_EQ(::stat(found.front().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "settings are the user's alone";
    };
    FileUserDefaults defaults(path_, {gate.callback()});
    defaults.set("version", 2);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(atPath, (Values{{"version", 1}}));
    EXPECT_EQ(atTemporary, (Values{{"version", 2}}));
    EXPECT_EQ(readValues(path_), (Values{{"version", 2}}));
    EXPECT_TRUE(temporaries(directory_).empty());
}

TEST_F(FileUserDefaultsTest, TwoWritersOnOneFolderNeverShareATemporaryFile) {
    // While one writer is between its temporary file and the replacement, another one writes
    // the same file from start to end; neither may disturb the other.
    FileUserDefaults other(path_);
    ReplaceGate gate;
    bool otherWrote = false;
    gate.hook = [&] {
        if (gate.replaces > 1) return;
        other.set("writer", "other");
        otherWrote = other.synchronize();
    };
    FileUserDefaults first(path_, {gate.callback()});
    first.set("writer", "first");
    EXPECT_TRUE(first.synchronize());
    EXPECT_TRUE(otherWrote);
    EXPECT_EQ(readValues(path_), (Values{{"writer", "first"}})) << "the last replacement wins";
    EXPECT_TRUE(temporaries(directory_).empty());
}

// What a bad settings file leaves: the values the store starts with, what is kept for the user
// beside the path, and what the path holds after the next write.
TEST_F(FileUserDefaultsTest, BadSettingsFilesAreKeptAsideAndReadableSettingsKept) {
    enum class Aside { none, moved, copied };
    struct Case {
        const char* name;
        std::function<void(const fs::path& path, const fs::path& folder)> make;
        Values kept;
        Aside aside;
        std::vector<std::string> namedInMessage;
        // The file a link at the path names, relative to the folder.
        const char* linkTarget = nullptr;
    };
    const std::string good = FileUserDefaults::encode({{"speed", 3}, {"name", "Work"}});
    const Case cases[] = {
        {"deep nesting",
         [](const fs::path& path, const fs::path&) {
             writeFile(path, "{\"speed\": 3, \"deep\": " + nested(6000) + "}");
         },
         {},
         Aside::moved,
         {}},
        {"FIFO",
         [](const fs::path& path, const fs::path&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         {},
         Aside::moved,
         {}},
        {"oversized file",
         [](const fs::path& path, const fs::path&) {
             const std::string padding(FileUserDefaults::kMaxFileSize, ' ');
             writeFile(path, "{\"speed\": 3}" + padding);
         },
         {},
         Aside::moved,
         {}},
        {"folder",
         [](const fs::path& path, const fs::path&) { fs::create_directory(path); },
         {},
         Aside::moved,
         {}},
        {"link to a good file",
         [&](const fs::path& path, const fs::path& folder) {
             fs::create_directory(folder / "dotfiles");
             writeFile(folder / "dotfiles" / "settings.json", good);
             fs::create_symlink("dotfiles/settings.json", path);
         },
         {{"speed", 3}, {"name", "Work"}},
         Aside::none,
         {},
         "dotfiles/settings.json"},
        {"link to a file not made yet",
         [&](const fs::path& path, const fs::path& folder) {
             fs::create_symlink(folder / "dotfiles" / "settings.json", path);
         },
         {},
         Aside::none,
         {},
         "dotfiles/settings.json"},
        {"a list of tiny numbers, too costly to hold",
         [](const fs::path& path, const fs::path&) {
             std::string numbers = "[1";
             for (int k = 0; k < 200000; ++k) numbers += ",1";
             writeFile(path, "{\"speed\": 3, \"numbers\": " + numbers + "], \"name\": \"Work\"}");
         },
         {{"speed", 3}, {"name", "Work"}},
         Aside::copied,
         {"\"numbers\""}},
        {"link to a file that does not read",
         [&](const fs::path& path, const fs::path& folder) {
             fs::create_directory(folder / "dotfiles");
             writeFile(folder / "dotfiles" / "settings.json", "not settings");
             fs::create_symlink("dotfiles/settings.json", path);
         },
         {},
         Aside::moved,
         {},
         "dotfiles/settings.json"},
        {"one bad key among good ones",
         [](const fs::path& path, const fs::path&) {
             writeFile(path,
                       "{\"speed\": 3, \"broken\": {\"$data\": \"!!\"}, \"name\": \"Work\", "
                       "\"huge\": 1e400, \"\\u001b[31mred\": null}");
         },
         {{"speed", 3}, {"name", "Work"}},
         Aside::copied,
         {"\"broken\"", "\"huge\"", "\"\\u001b[31mred\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = makeTemporaryDirectory();
        const fs::path path = folder / "settings.json";
        c.make(path, folder);
        std::error_code error;
        const std::string original = fs::is_regular_file(path, error) ? readFile(path) : "";

        const char* home = std::getenv("HOME");
        const std::string savedHome = home ? home : "";
        ::setenv("HOME", folder.c_str(), 1);
        ::testing::internal::CaptureStderr();
        {
            FileUserDefaults defaults(path);
            const std::string message = ::testing::internal::GetCapturedStderr();
            home ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");

            Values started;
            for (const auto& key : {"speed", "name", "deep", "broken", "huge"}) {
                if (auto value = defaults.object(key)) started.emplace(key, *value);
            }
            EXPECT_EQ(started, c.kept);
            EXPECT_EQ(defaults.setAsidePath().has_value(), c.aside != Aside::none);
            if (c.aside != Aside::none) {
                EXPECT_NE(message.find("~/settings.json"), std::string::npos) << message;
                EXPECT_EQ(message.find(folder.string()), std::string::npos)
                    << "paths under the home folder are printed from there: " << message;
            }
            for (const auto& name : c.namedInMessage) {
                EXPECT_NE(message.find(name), std::string::npos) << message;
            }
            EXPECT_EQ(message.find('\x1b'), std::string::npos) << "no raw escape from the file";
            if (c.aside == Aside::moved && !c.linkTarget) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
                EXPECT_TRUE(fs::exists(fs::symlink_status(*defaults.setAsidePath())));
            }
            if (c.aside == Aside::copied) {
                EXPECT_EQ(readFile(*defaults.setAsidePath()), original);
            }

            defaults.set("fresh", true);
            ASSERT_TRUE(defaults.synchronize());
            Values expected = c.kept;
            expected.emplace("fresh", true);
            EXPECT_EQ(readValues(path), expected);
            if (c.linkTarget) {
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path))) << "the link is kept";
                if (c.aside == Aside::moved) {
                    EXPECT_EQ(defaults.setAsidePath()->parent_path(), folder / "dotfiles");
                    EXPECT_EQ(readFile(*defaults.setAsidePath()), "not settings");
                }
                EXPECT_EQ(readValues(folder / c.linkTarget), expected) << "and its file written";
            }
            if (c.aside == Aside::copied) {
                EXPECT_EQ(readFile(*defaults.setAsidePath()), original) << "never overwritten";
            }
        }
        fs::remove_all(folder, error);
    }
}

// Behind a link, what is neither readable nor a file to move aside (a device, a folder) is left
// as it is, and so is the link: the settings of the run are not written anywhere.
TEST_F(FileUserDefaultsTest, ALinkToWhatCannotBeMovedAsideIsKeptAndNothingWritten) {
    const fs::path devices[] = {"/dev/zero", directory_ / "folder"};
    fs::create_directory(directory_ / "folder");
    for (const auto& target : devices) {
        SCOPED_TRACE(target);
        fs::remove(path_);
        fs::create_symlink(target, path_);
        ::testing::internal::CaptureStderr();
        {
            FileUserDefaults defaults(path_);
            EXPECT_FALSE(defaults.setAsidePath());
            defaults.set("fresh", true);
            EXPECT_FALSE(defaults.synchronize());
        }
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("will not be saved"), std::string::npos) << message;
        EXPECT_EQ(fs::read_symlink(path_), target) << "the link is kept";
    }
    EXPECT_TRUE(fs::is_directory(directory_ / "folder"));
    EXPECT_TRUE(fs::is_empty(directory_ / "folder"));
}

TEST_F(FileUserDefaultsTest, PartlyReadFileIsWrittenBackWithoutItsBadKeys) {
    writeFile(path_, "{\"kept\": 1, \"bad\": null}");
    sim::VirtualClock clock;
    {
        FileUserDefaults defaults(path_, {{}, &clock});
        ASSERT_TRUE(defaults.setAsidePath());
        clock.advance(FileUserDefaults::kWriteDelay);
        EXPECT_EQ(readValues(path_), (Values{{"kept", 1}}));
    }
    FileUserDefaults again(path_, {{}, &clock});
    EXPECT_FALSE(again.setAsidePath()) << "the next start finds nothing to keep aside";
}

// Keys of the program in these tests; everything else stands for another program's or junk.
bool isOwn(std::string_view key) {
    return key.rfind("own.", 0) == 0;
}

// `count` members of small lists, each costing far more to hold than its text takes.
std::string costlyMembers(const std::string& prefix, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += "\"" + prefix + std::to_string(k) + "\": [1, 2, 3, 4, 5, 6, 7, 8], ";
    }
    return text;
}

// Over the memory budget, what the program does not know is left unread before its own
// settings, wherever it stands in the file; and every own key left unread is named.
TEST_F(FileUserDefaultsTest, OverTheBudgetUnknownKeysGoFirst) {
    const std::string own = "\"own.profiles\": [\"Work\", \"Home\"], \"own.theme\": \"dark\"";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> ownLeftOut;
    };
    std::string tinyNumbers = "[1";
    for (int k = 0; k < 200000; ++k) tinyNumbers += ",1";
    tinyNumbers += "]";
    const Case cases[] = {
        {"junk first", "{" + costlyMembers("junk", 20000) + own + "}", {}},
        {"junk last", "{" + own + ", " + costlyMembers("junk", 20000) + "\"end\": 1}", {}},
        {"an own setting too costly even alone",
         "{" + costlyMembers("junk", 10000) + own + ", \"own.numbers\": " + tinyNumbers + "}",
         {"own.numbers"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.text.size(), FileUserDefaults::kMaxFileSize);
        writeFile(path_, c.text);
        ::testing::internal::CaptureStderr();
        FileUserDefaults defaults(path_, {{}, nullptr, isOwn});
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(defaults.object("own.profiles"),
                  PropertyValue(PropertyValue::stringList({"Work", "Home"})));
        EXPECT_EQ(defaults.object("own.theme"), PropertyValue("dark"));
        if (c.ownLeftOut.empty()) {
            EXPECT_TRUE(defaults.object("junk0") || defaults.object("junk19999"))
                << "junk is left out only as far as needed";
        }
        EXPECT_NE(message.find("are too large to read"), std::string::npos) << message;
        EXPECT_EQ(message.find("could not read"), std::string::npos) << message;
        for (const auto& key : c.ownLeftOut) {
            EXPECT_FALSE(defaults.object(key));
            EXPECT_NE(message.find("\"" + key + "\""), std::string::npos) << message;
        }
        const auto decoded = FileUserDefaults::decode(c.text, isOwn);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->droppedKeys.empty());
        for (const auto& key : decoded->tooLargeKeys) {
            EXPECT_TRUE(!isOwn(key) || std::count(c.ownLeftOut.begin(), c.ownLeftOut.end(), key))
                << key;
        }
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_FALSE(FileUserDefaults(path_, {{}, nullptr, isOwn}).setAsidePath())
            << "what was written back reads whole";
        for (const auto& entry : fs::directory_iterator(directory_)) {
            if (entry.path() != path_) fs::remove(entry.path());
        }
    }
    // Without a rule every key counts as the program's own: the costliest go first.
    const auto plain = FileUserDefaults::decode("{\"numbers\": " + tinyNumbers + ", \"a\": 1}");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->tooLargeKeys, std::vector<std::string>{"numbers"});
    EXPECT_EQ(plain->values, (Values{{"a", 1}}));
}

// What the store writes, its next start reads whole: what would keep it from doing so is left
// out, the program's own settings last; the file replaced is kept for the user. When even the
// own settings do not fit, the last file written stays as it is.
TEST_F(FileUserDefaultsTest, WhatIsWrittenTheNextStartReadsWhole) {
    const std::size_t limit = FileUserDefaults::kMaxFileSize;
    writeFile(path_, "{\"own.theme\": \"dark\", \"other.big\": \"" +
                         std::string(limit / 2 + 1000, 'o') + "\"}");
    // Which keys a file holds, and how long each text value is.
    const auto lengths = [](const fs::path& path) {
        std::map<std::string, std::size_t> found;
        if (auto values = readValues(path)) {
            for (const auto& [key, value] : *values) {
                found[key] = value.asString() ? value.asString()->size() : 0;
            }
        }
        return found;
    };
    sim::VirtualClock clock;
    {
        ::testing::internal::CaptureStderr();
        FileUserDefaults defaults(path_, {{}, &clock, isOwn});
        const std::string original = readFile(path_);
        defaults.set("other.carried", std::string(limit / 2, 'c'));
        defaults.set("own.list", std::string(limit / 4, 'l'));
        ASSERT_TRUE(defaults.synchronize());
        std::string message = ::testing::internal::GetCapturedStderr();
        const std::string written = readFile(path_);
        EXPECT_LE(written.size(), limit);
        EXPECT_EQ(lengths(path_),
                  (std::map<std::string, std::size_t>{
                      {"own.theme", 4}, {"own.list", limit / 4}, {"other.carried", limit / 2}}))
            << "the costliest unknown key is left out, as few as needed";
        EXPECT_FALSE(defaults.object("other.big"));
        EXPECT_NE(message.find("left out \"other.big\""), std::string::npos) << message;
        EXPECT_NE(message.find("kept the previous file as "), std::string::npos) << message;
        std::size_t copies = 0;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            if (entry.path().filename().string().find(".previous-") != std::string::npos) {
                ++copies;
                EXPECT_TRUE(readFile(entry.path()) == original);
            }
        }
        EXPECT_EQ(copies, 1u);

        // Now the program's own settings alone are too large: nothing replaces the last file.
        ::testing::internal::CaptureStderr();
        defaults.set("own.more", std::string(limit * 3 / 4, 'm'));
        EXPECT_FALSE(defaults.synchronize());
        defaults.set("own.theme", "light");
        EXPECT_FALSE(defaults.synchronize());
        message = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(readFile(path_) == written);
        EXPECT_NE(message.find("too large to read back"), std::string::npos) << message;
        EXPECT_EQ(message.find("too large", message.find("too large") + 1), std::string::npos)
            << "said once: " << message;
        EXPECT_TRUE(defaults.object("own.more")) << "the run goes on with its settings";
        defaults.remove("own.more");
        EXPECT_TRUE(defaults.synchronize()) << "once they fit again, they are written";
    }
    FileUserDefaults again(path_, {{}, &clock, isOwn});
    EXPECT_FALSE(again.setAsidePath());
    EXPECT_EQ(again.object("own.theme"), PropertyValue("light"));
}

// Small values written back compactly take no more room than an indented file gave them, and
// what read within the budget of the indented file still reads within that of the compact one.
TEST_F(FileUserDefaultsTest, ManySmallValuesWrittenBackReadWhole) {
    std::string text = "{";
    for (int k = 0; text.size() < FileUserDefaults::kMaxFileSize - 100; ++k) {
        text += "\n  \"list" + std::to_string(k) + "\": [\n    1,\n    2\n  ],";
    }
    text.back() = '}';
    writeFile(path_, text);
    ::testing::internal::CaptureStderr();
    std::size_t read = 0;
    {
        FileUserDefaults defaults(path_, {{}, nullptr, isOwn});
        defaults.set("own.theme", "dark");
        ASSERT_TRUE(defaults.synchronize());
        read = FileUserDefaults::decode(text)->values.size();
    }
    ::testing::internal::GetCapturedStderr();
    const std::string written = readFile(path_);
    EXPECT_LT(written.size(), text.size());
    const auto decoded = FileUserDefaults::decode(written, isOwn);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->tooLargeKeys.empty());
    EXPECT_EQ(decoded->values.count("own.theme"), 1u);
    EXPECT_GT(decoded->values.size(), read / 2);
}

TEST_F(FileUserDefaultsTest, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    const char* contents[] = {"", "{\"truncated\": ", "[1, 2]", "{\"a\": {\"$data\": \"!!\"}",
                              "\x89PNG\r\n\x1a\n"};
    for (const char* content : contents) {
        writeFile(path_, content);
        FileUserDefaults defaults(path_);
        ASSERT_TRUE(defaults.setAsidePath()) << content;
        const fs::path aside = *defaults.setAsidePath();
        EXPECT_EQ(aside.parent_path(), directory_);
        EXPECT_EQ(readFile(aside), content);
        EXPECT_FALSE(defaults.object("truncated"));
        EXPECT_FALSE(fs::exists(path_));

        defaults.set("fresh", true);
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(readValues(path_), (Values{{"fresh", true}}));
        EXPECT_EQ(readFile(aside), content) << "the kept file is never overwritten";
    }
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(directory_)) {
        if (entry.path() != path_) ++kept;
    }
    EXPECT_EQ(kept, std::size(contents));
}

TEST_F(FileUserDefaultsTest, MissingDirectoriesAreCreated) {
    const fs::path nested = directory_ / "a" / "b" / "defaults.json";
    FileUserDefaults defaults(nested);
    defaults.set("x", 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readValues(nested), (Values{{"x", 1}}));
}

TEST_F(FileUserDefaultsTest, FailedWriteIsRetriedOnceTheDiskAllowsIt) {
    // A file where the folder should be makes every write fail, for root as well.
    const fs::path blocker = directory_ / "blocked";
    writeFile(blocker, "in the way");
    const fs::path path = blocker / "defaults.json";
    {
        FileUserDefaults defaults(path);
        defaults.set("kept", "value");
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_EQ(defaults.object("kept"), PropertyValue("value"));

        fs::remove(blocker);
        EXPECT_TRUE(defaults.synchronize()) << "the change stays pending after a failure";
        EXPECT_EQ(readValues(path), (Values{{"kept", "value"}}));
    }
    fs::remove_all(blocker);
    writeFile(blocker, "in the way");
    {
        FileUserDefaults defaults(path);
        defaults.set("at exit", true);
        EXPECT_FALSE(defaults.synchronize());
        fs::remove(blocker);
    }  // the last chance to keep the change
    EXPECT_EQ(readValues(path), (Values{{"at exit", true}}));
}

TEST_F(FileUserDefaultsTest, TextThatIsNotUnicodeDoesNotStopTheWriter) {
    {
        FileUserDefaults defaults(path_);
        defaults.set("name", std::string("Mouse \xFF\xFE"));
        defaults.set(std::string("key \xC3"), 1);
        defaults.set("other", 2);
        ASSERT_TRUE(defaults.synchronize());
    }
    FileUserDefaults reopened(path_);
    EXPECT_FALSE(reopened.setAsidePath());
    EXPECT_EQ(reopened.object("other"), PropertyValue(2));
    ASSERT_TRUE(reopened.string("name"));
    EXPECT_EQ(reopened.string("name")->rfind("Mouse ", 0), 0u);
}

class DefaultPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DefaultPathTest, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    const Case cases[] = {
        {"/custom/config", "/home/u", "/custom/config/com.quenlow.Tarrowby.json"},
        {"relative/config", "/home/u", "/home/u/.config/com.quenlow.Tarrowby.json"},
        {"", "/home/u", "/home/u/.config/com.quenlow.Tarrowby.json"},
        {nullptr, "/home/u", "/home/u/.config/com.quenlow.Tarrowby.json"},
        // Without HOME: the account's home folder, as every session of the user finds it.
        {nullptr, nullptr,
         fs::path(::getpwuid(::geteuid())->pw_dir) / ".config/com.quenlow.Tarrowby.json"},
    };
    for (const auto& c : cases) {
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(FileUserDefaults::defaultPath("com.quenlow.Tarrowby"), c.expected)
            << (c.xdg ? c.xdg : "(unset)");
    }
}

// The child process dies between writing the new file and putting it in place.
TEST(FileUserDefaultsDeathTest, CrashBetweenWritesLosesNothingAlreadyStored) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path directory = makeTemporaryDirectory();
    const fs::path path = directory / "defaults.json";
    // No clock thread: a child forked from a process with threads may not start its own.
    sim::VirtualClock parentClock;
    {
        FileUserDefaults defaults(path, {{}, &parentClock});
        defaults.set("kept", "old");
        defaults.set("count", 1);
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_EXIT(
        {
            FileUserDefaults defaults(path, {[] { std::_Exit(3); }, &parentClock});
            defaults.set("kept", "new");
            defaults.set("added", true);
            defaults.synchronize();
            std::_Exit(0);  // not reached when the crash happened
        },
        ::testing::ExitedWithCode(3), "");

    // The crash came after the new contents were complete...
    const auto left = temporaries(directory);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(readValues(left.front()), (Values{{"added", true}, {"count", 1}, {"kept", "new"}}));
    // ...and before they replaced anything.
    {
        FileUserDefaults after(path, {{}, &parentClock});
        EXPECT_FALSE(after.setAsidePath());
        EXPECT_EQ(after.object("kept"), PropertyValue("old"));
        EXPECT_EQ(after.object("count"), PropertyValue(1));
        EXPECT_FALSE(after.object("added"));
        after.set("added", false);
        ASSERT_TRUE(after.synchronize());
    }
    EXPECT_EQ(readValues(path), (Values{{"added", false}, {"count", 1}, {"kept", "old"}}));
    fs::remove_all(directory);
}

// Two processes write one settings file as fast as they can and are killed outright at some
// point of a write: what is left reads whole, as one of the versions written.
TEST(FileUserDefaultsKillTest, KilledWritersLeaveAWholeFile) {
    const fs::path directory = makeTemporaryDirectory();
    const fs::path path = directory / "defaults.json";
    int marks[2];
    ASSERT_EQ(::pipe(marks), 0);
    // Large values make each write long enough for the kill to land inside one.
    const std::string filler(256 * 1024, 'x');
    std::vector<pid_t> writers;
    for (const char name : {'a', 'b'}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(marks[0]);
            sim::VirtualClock clock;  // no timer thread, so the child needs no clock of the parent
            FileUserDefaults defaults(path, {{}, &clock});
            for (std::int64_t count = 0;; ++count) {
                defaults.set("writer", std::string(1, name));
                defaults.set("count", count);
                defaults.set("filler", filler + std::to_string(count));
                // Uppercase reports a write that failed.
                const char mark = defaults.synchronize() ? name : char(name - 'a' + 'A');
                if (::write(marks[1], &mark, 1) != 1) ::_exit(1);
            }
        }
        writers.push_back(child);
    }
    ::close(marks[1]);
    int written[2] = {0, 0};
    std::string failures;
    char mark;
    while ((written[0] < 20 || written[1] < 20) && ::read(marks[0], &mark, 1) == 1) {
        if (mark == 'a' || mark == 'b') {
            ++written[mark - 'a'];
        } else {
            failures += mark;
        }
    }
    for (const pid_t child : writers) ::kill(child, SIGKILL);
    for (const pid_t child : writers) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a writer stopped early";
    }
    ::close(marks[0]);
    EXPECT_EQ(failures, "") << "a write failed while another process wrote";

    const auto left = readValues(path);
    ASSERT_TRUE(left) << "the file is torn";
    ASSERT_TRUE(left->count("count") && left->count("filler"));
    EXPECT_EQ(*left->at("filler").asString(),
              filler + std::to_string(*left->at("count").asInteger()));
    FileUserDefaults after(path);
    EXPECT_FALSE(after.setAsidePath());
    std::error_code error;
    fs::remove_all(directory, error);
}

}  // namespace
}  // namespace clikora::platform::linux

namespace clikora::platform::linux {
namespace {

// A writer killed between writing its temporary file and putting it in place leaves that file;
// the next start of the program removes it, and nothing else.
TEST(FileUserDefaultsKillTest, TheTemporariesOfAKilledWriterAreRemovedAtTheNextStart) {
    const fs::path directory = makeTemporaryDirectory();
    const fs::path path = directory / "defaults.json";
    sim::VirtualClock clock;
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileUserDefaults defaults(path, {[] { ::kill(::getpid(), SIGKILL); }, &clock});
            defaults.set("count", kill);
            defaults.synchronize();
            ::_exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    const auto killed = temporaries(directory);
    ASSERT_EQ(killed.size(), 3u);

    // What only looks like a leftover stays: other names, a folder, a link, a file one level down.
    const std::vector<fs::path> others = {
        directory / "other.json.tmp-abc123", directory / "defaults.json.tmp-abc12",
        directory / "defaults.json.tmp-abc1234", directory / "defaults.json.tmp-ab.123",
        directory / "sub" / "defaults.json.tmp-abc123"};
    fs::create_directories(directory / "sub");
    for (const auto& other : others) writeFile(other, "not ours");
    fs::create_directory(directory / "defaults.json.tmp-folder");
    fs::create_symlink(directory / "other.json.tmp-abc123", directory / "defaults.json.tmp-linked");

    FileUserDefaults after(path, {{}, &clock});
    after.removeStaleTemporaries();
    for (const auto& other : others) EXPECT_TRUE(fs::exists(other)) << other;
    EXPECT_TRUE(fs::is_directory(directory / "defaults.json.tmp-folder"));
    EXPECT_TRUE(fs::is_symlink(directory / "defaults.json.tmp-linked"));
    for (const auto& leftover : killed) EXPECT_FALSE(fs::exists(leftover)) << leftover;
    std::error_code error;
    fs::remove_all(directory, error);
}

}  // namespace
}  // namespace clikora::platform::linux
