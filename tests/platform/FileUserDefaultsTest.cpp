#include "platform/linux/FileUserDefaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "platform/PropertyValuePrinter.h"

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, PropertyValue, std::less<>>;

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

class FileUserDefaultsTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code error;
        fs::remove_all(directory_, error);
    }
    fs::path directory_ = makeTemporaryDirectory();
    fs::path path_ = directory_ / "com.example.test.json";
    fs::path temporary_ = fs::path(path_.string() + ".tmp");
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
    expectSameValues(*decoded, values);

    Values notANumber{{"nan", std::nan("")}};
    const auto nan = FileUserDefaults::decode(FileUserDefaults::encode(notANumber));
    ASSERT_TRUE(nan && nan->count("nan"));
    ASSERT_TRUE(nan->at("nan").isDouble());
    EXPECT_TRUE(std::isnan(*nan->at("nan").asDouble()));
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

TEST_F(FileUserDefaultsTest, DecodeRejectsWhatItDidNotWrite) {
    const char* cases[] = {
        "",
        "not json",
        "[]",
        "{\"a\": null}",
        "{\"a\": [1, null]}",
        "{\"a\": 18446744073709551615}",
        "{\"a\": {\"b\": 1}}",
        "{\"a\": {\"$data\": \"AQ==\", \"$double\": \"nan\"}}",
        "{\"a\": {\"$data\": \"AQ=\"}}",
        "{\"a\": {\"$data\": \"A===\"}}",
        "{\"a\": {\"$data\": \"AQ==AQ==\"}}",
        "{\"a\": {\"$data\": \"A*==\"}}",
        "{\"a\": {\"$data\": 1}}",
        "{\"a\": {\"$double\": \"NaN\"}}",
        "{\"a\": {\"$dictionary\": [1]}}",
        "{\"a\": {\"$dictionary\": {\"x\": null}}}",
    };
    for (const char* text : cases) EXPECT_FALSE(FileUserDefaults::decode(text)) << text;
    EXPECT_EQ(FileUserDefaults::decode("{}"), Values{});
}

TEST_F(FileUserDefaultsTest, ChangesReachTheDiskAfterSynchronize) {
    FileUserDefaults defaults(path_);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_FALSE(fs::exists(path_)) << "nothing changed, so nothing is written";
    for (int i = 0; i < 500; ++i) defaults.set("counter", i);
    defaults.set("name", "last");
    ASSERT_TRUE(defaults.synchronize());
    const auto onDisk = FileUserDefaults::decode(readFile(path_));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, (Values{{"counter", 499}, {"name", "last"}}));
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(FileUserDefaultsTest, DestructionWritesWhatIsPending) {
    {
        FileUserDefaults defaults(path_);
        defaults.set("a", 1);
    }
    EXPECT_EQ(FileUserDefaults::decode(readFile(path_)), (Values{{"a", 1}}));
}

// Holds the writer inside its first replacement until the test lets it go.
struct ReplaceGate {
    std::mutex mutex;
    std::condition_variable changed;
    int replaces = 0;
    bool released = false;
    std::function<void()> hook;

    std::function<void()> callback() {
        return [this] {
            std::unique_lock lock(mutex);
            ++replaces;
            if (hook) hook();
            changed.notify_all();
            changed.wait(lock, [&] { return released || replaces > 1; });
        };
    }
    void waitForReplaces(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return replaces >= count; });
    }
    void release() {
        {
            std::lock_guard guard(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

TEST_F(FileUserDefaultsTest, ChangesDuringAWriteCoalesceIntoOneMore) {
    ReplaceGate gate;
    FileUserDefaults defaults(path_, {gate.callback()});
    defaults.set("counter", 0);
    gate.waitForReplaces(1);
    for (int i = 1; i <= 100; ++i) defaults.set("counter", i);
    defaults.set("other", "x");
    gate.release();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(gate.replaces, 2);
    EXPECT_EQ(FileUserDefaults::decode(readFile(path_)),
              (Values{{"counter", 100}, {"other", "x"}}));
}

TEST_F(FileUserDefaultsTest, ReplacementIsAtomic) {
    {
        FileUserDefaults defaults(path_);
        defaults.set("version", 1);
        ASSERT_TRUE(defaults.synchronize());
    }
    // Just before the swap the old file is whole and the new one complete beside it.
    std::optional<Values> atPath, atTemporary;
    ReplaceGate gate;
    gate.released = true;
    gate.hook = [&] {
        atPath = FileUserDefaults::decode(readFile(path_));
        atTemporary = FileUserDefaults::decode(readFile(temporary_));
    };
    FileUserDefaults defaults(path_, {gate.callback()});
    defaults.set("version", 2);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(atPath, (Values{{"version", 1}}));
    EXPECT_EQ(atTemporary, (Values{{"version", 2}}));
    EXPECT_EQ(FileUserDefaults::decode(readFile(path_)), (Values{{"version", 2}}));
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(FileUserDefaultsTest, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    const char* contents[] = {"", "{\"truncated\": ", "[1, 2]", "{\"a\": {\"$data\": \"!!\"}}",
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
        EXPECT_EQ(FileUserDefaults::decode(readFile(path_)), (Values{{"fresh", true}}));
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
    EXPECT_EQ(FileUserDefaults::decode(readFile(nested)), (Values{{"x", 1}}));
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
        EXPECT_EQ(FileUserDefaults::decode(readFile(path)), (Values{{"kept", "value"}}));
    }
    fs::remove_all(blocker);
    writeFile(blocker, "in the way");
    {
        FileUserDefaults defaults(path);
        defaults.set("at exit", true);
        EXPECT_FALSE(defaults.synchronize());
        fs::remove(blocker);
    }  // the last chance to keep the change
    EXPECT_EQ(FileUserDefaults::decode(readFile(path)), (Values{{"at exit", true}}));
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
        {nullptr, nullptr, fs::current_path() / ".config/com.quenlow.Tarrowby.json"},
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
    {
        FileUserDefaults defaults(path);
        defaults.set("kept", "old");
        defaults.set("count", 1);
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_EXIT(
        {
            FileUserDefaults defaults(path, {[] { std::_Exit(3); }});
            defaults.set("kept", "new");
            defaults.set("added", true);
            defaults.synchronize();
            std::_Exit(0);  // not reached when the crash happened
        },
        ::testing::ExitedWithCode(3), "");

    // The crash came after the new contents were complete (the first write may have been
    // started before the second change came in, so it holds the first change at least)...
    const auto written = FileUserDefaults::decode(readFile(fs::path(path.string() + ".tmp")));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->at("kept"), PropertyValue("new"));
    EXPECT_EQ(written->at("count"), PropertyValue(1));
    // ...and before they replaced anything.
    {
        FileUserDefaults after(path);
        EXPECT_FALSE(after.setAsidePath());
        EXPECT_EQ(after.object("kept"), PropertyValue("old"));
        EXPECT_EQ(after.object("count"), PropertyValue(1));
        EXPECT_FALSE(after.object("added"));
        after.set("added", false);
        ASSERT_TRUE(after.synchronize());
    }
    EXPECT_EQ(FileUserDefaults::decode(readFile(path)),
              (Values{{"added", false}, {"count", 1}, {"kept", "old"}}));
    fs::remove_all(directory);
}

}  // namespace
}  // namespace clikora::platform::linux
