// The headless program starts from the stored settings, reports them in one line and runs
// until a stop request ends it cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/FileUserDefaults.h"
#include "settings/Config.h"
#include "settings/MouseProfile.h"
#include "support/JsonCoding.h"

namespace clikora {
namespace {

namespace fs = std::filesystem;
using platform::PropertyValue;
using platform::linux::FileUserDefaults;

struct ProgramRun {
    int exitCode = -1;
    std::string firstLine;
};

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test programs are built in tests/, the program itself one level up.
        program_ = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "clikora";
        if (!fs::exists(program_)) GTEST_SKIP() << "program not built: " << program_;
        std::string pattern = ::testing::TempDir() + "clikora-start-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        settings_ = home_ / "config" / (std::string(Config::bundleIdentifier) + ".json");
    }
    void TearDown() override {
        std::error_code error;
        if (!home_.empty()) fs::remove_all(home_, error);
    }

    // A started program, with its first line read: once it is there, the program is up.
    struct Started {
        pid_t pid = -1;
        int output = -1;
        int errors = -1;
        std::string firstLine;
    };

    // The program without a window, or with one on Qt's offscreen platform.
    enum class Mode { headless, windowed };

    Started start(Mode mode = Mode::headless) {
        Started started;
        int output[2];
        int errors[2];
        if (::pipe(output) != 0) return started;
        if (::pipe(errors) != 0) return started;
        const std::string config = "XDG_CONFIG_HOME=" + (home_ / "config").string();
        const std::string home = "HOME=" + home_.string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + (home_ / "run").string();
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        // A sanitizer build's child keeps the suppressions and options of its test.
        std::vector<std::string> sanitizerOptions;
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                sanitizerOptions.push_back(std::string(name) + "=" + value);
            }
        }
        char offscreen[] = "QT_QPA_PLATFORM=offscreen";
        // Made before the fork: the child only calls exec.
        std::vector<char*> envp{const_cast<char*>(config.c_str()), const_cast<char*>(home.c_str()),
                                const_cast<char*>(runtime.c_str()), offscreen};
        for (auto& option : sanitizerOptions) envp.push_back(option.data());
        envp.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(errors[1], STDERR_FILENO);
            for (int fd : {output[0], output[1], errors[0], errors[1]}) ::close(fd);
            char headless[] = "--headless";
            char* const argv[] = {const_cast<char*>(program_.c_str()),
                                  mode == Mode::headless ? headless : nullptr, nullptr};
            ::execve(program_.c_str(), argv, envp.data());
            ::_exit(127);
        }
        ::close(output[1]);
        ::close(errors[1]);
        started.pid = child;
        started.output = output[0];
        started.errors = errors[0];
        // The first line arrives once the program has started; reading it is the wait.
        char c;
        while (::read(started.output, &c, 1) == 1 && c != '\n') started.firstLine += c;
        return started;
    }

    // Waits for the program to end, asking it to stop first as a session would (SIGTERM) when
    // `ask`; answers its exit status and what it wrote to its error output.
    static std::pair<int, std::string> finish(Started& started, bool ask = true) {
        if (ask) ::kill(started.pid, SIGTERM);
        std::string errors;
        char buffer[256];
        for (ssize_t n; (n = ::read(started.errors, buffer, sizeof buffer)) > 0;) {
            errors.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(started.pid, &status, 0);
        ::close(started.output);
        ::close(started.errors);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
    }

    ProgramRun run() {
        Started started = start();
        ProgramRun result;
        result.firstLine = started.firstLine;
        result.exitCode = finish(started).first;
        return result;
    }

    std::vector<MouseProfile> storedProfiles() {
        platform::linux::FileUserDefaults defaults(settings_);
        auto data = defaults.data(Config::mouseProfilesKey);
        if (!data) return {};
        return json::decodeList<MouseProfile>(
                   std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
            .value_or(std::vector<MouseProfile>{});
    }

    fs::path program_, home_, settings_;
};

platform::Bytes fixture(const char* name) {
    std::ifstream in(std::string(CLIKORA_TEST_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    return platform::Bytes(s.begin(), s.end());
}

TEST_F(ProgramStartTest, WithNothingStoredStartsWithOneProfileAndStoresIt) {
    const ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.firstLine.rfind("Clikora ", 0), 0u) << result.firstLine;
    EXPECT_NE(result.firstLine.find(
                  "1 profile, active \"Default\", 0 protected clicks, 0 prevented repeats"),
              std::string::npos)
        << result.firstLine;
    // The settings path is shown from the home folder, without the user's name in it.
    EXPECT_NE(result.firstLine.find("settings in ~/config/" + settings_.filename().string()),
              std::string::npos)
        << result.firstLine;
    EXPECT_EQ(result.firstLine.find(home_.string()), std::string::npos) << result.firstLine;
    EXPECT_FALSE(fs::exists(home_ / ".config")) << "the user's own folder is not used";
    // Start-up stores the profile list it made, and stopping keeps it.
    const auto profiles = storedProfiles();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles.front().name, "Default");
}

TEST_F(ProgramStartTest, ReportsStoredProfilesAndActivity) {
    {
        platform::linux::FileUserDefaults defaults(settings_);
        defaults.set(Config::mouseProfilesKey, fixture("stored-profiles.json"));
        defaults.set("mouseActivityStats", fixture("stored-activity.json"));
        ASSERT_TRUE(defaults.synchronize());
    }
    const ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.firstLine.find(
                  "2 profiles, active \"Work / Home\", 1 protected clicks, 1 prevented repeats"),
              std::string::npos)
        << result.firstLine;
    EXPECT_EQ(storedProfiles().size(), 2u);
}

TEST_F(ProgramStartTest, UnreadableSettingsDoNotStopTheStart) {
    fs::create_directories(settings_.parent_path());
    std::ofstream(settings_) << "{ not json";
    const ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.firstLine.find("1 profile, active \"Default\""), std::string::npos)
        << result.firstLine;
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(settings_.parent_path())) {
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) ++kept;
    }
    EXPECT_EQ(kept, 1u);
}

TEST_F(ProgramStartTest, ASecondInstanceOnTheSameSettingsRefusesToStart) {
    Started first = start();
    ASSERT_NE(first.firstLine.find("1 profile"), std::string::npos) << first.firstLine;

    Started second = start();
    EXPECT_EQ(second.firstLine, "");
    const auto [secondStatus, secondErrors] = finish(second, false);
    EXPECT_NE(secondStatus, 0);
    EXPECT_EQ(secondErrors, "Clikora is already running.\n");

    EXPECT_EQ(finish(first).first, 0);
    // With the first one gone, the next start is let in.
    EXPECT_EQ(run().exitCode, 0);
}

// A second start of the windowed program asks the running one to show its window and ends well;
// the running one goes on until stopped and takes its socket with it.
TEST_F(ProgramStartTest, ASecondWindowedStartHandsOverToTheRunningOne) {
    Started first = start(Mode::windowed);
    ASSERT_NE(first.firstLine.find("1 profile"), std::string::npos) << first.firstLine;
    const fs::path socket = home_ / "run" / (std::string(Config::bundleIdentifier) + ".socket");
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));

    Started second = start(Mode::windowed);
    EXPECT_EQ(second.firstLine, "");
    EXPECT_EQ(finish(second, false).first, 0);

    EXPECT_EQ(finish(first).first, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

platform::Bytes bytesOf(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

platform::Bytes profileList(std::size_t count) {
    std::vector<MouseProfile> list;
    for (std::size_t k = 0; k < count; ++k) {
        list.push_back({Uuid::random(), "Mouse " + std::to_string(k + 1), std::nullopt, {}});
    }
    return bytesOf(*json::encodeList(list));
}

// Members of another program or version, many small lists: each costs far more to hold than
// its text takes. Laid out compactly or as an indenting editor writes them.
std::string junk(const std::string& prefix, std::size_t bytes, bool indented = false) {
    std::string text;
    for (std::size_t k = 0; text.size() < bytes; ++k) {
        text += indented ? "\n  \"" + prefix + std::to_string(k) +
                               "\": [\n    1,\n    2,\n    3,\n    4,\n    5\n  ],"
                         : "\"" + prefix + std::to_string(k) + "\":[1,2,3,4,5,6,7,8],";
    }
    return text;
}

// A settings file: `before`, the program's own settings, `after` (members, each with its comma).
std::string settingsFile(const std::string& before, const FileUserDefaults::Values& own,
                         const std::string& after) {
    const std::string members = FileUserDefaults::encode(own);
    std::string text =
        "{" + before + members.substr(1, members.size() - 3) + (after.empty() ? "" : "," + after);
    if (text.back() == ',') text.pop_back();
    return text + "}";
}

// Files near and over the limits, as other versions, hand edits and junk leave them. The first
// start keeps the program's own settings and writes a file the next start reads whole: that
// start says nothing about the file, finds the same settings and writes nothing new.
TEST_F(ProgramStartTest, EachStartReadsWhatTheLastOneWrote) {
    const std::string theme(Config::appThemeKey);
    const std::string profiles(Config::mouseProfilesKey);
    const std::string carried(Config::undecodableMouseProfilesKey);
    // What a later version might store: not a list this one reads.
    const auto newerList = [](std::size_t bytes) {
        return bytesOf("{\"schema\":3,\"profiles\":\"" + std::string(bytes, 'p') + "\"}");
    };
    // The file with such a list that comes within 200 bytes of the limit.
    const auto nearLimit = [&] {
        std::size_t bytes = 780000;
        for (;;) {
            std::string file =
                settingsFile("", {{profiles, newerList(bytes)}, {theme, "dark"}}, "");
            if (file.size() + 200 >= FileUserDefaults::kMaxFileSize) return file;
            bytes += (FileUserDefaults::kMaxFileSize - 200 - file.size()) * 3 / 4 + 1;
        }
    };
    struct Case {
        const char* name;
        std::string file;
        std::size_t profiles;
        bool carriedListKept;
        bool someJunkLeftOut;
    };
    const Case cases[] = {
        {"a list this version cannot read, near the limit", nearLimit(), 1, false, false},
        {"a list this version cannot read, with room to keep it",
         settingsFile("", {{profiles, newerList(200000)}, {theme, "dark"}}, ""), 1, true, false},
        {"many small lists just under the limit",
         settingsFile("", {{profiles, profileList(20)}, {theme, "dark"}},
                      junk("list", FileUserDefaults::kMaxFileSize - 20000)),
         20, false, true},
        {"many small lists just under the limit, indented",
         settingsFile("", {{profiles, profileList(20)}, {theme, "dark"}},
                      junk("list", FileUserDefaults::kMaxFileSize - 20000, true)),
         20, false, true},
        {"junk before the program's settings",
         settingsFile(junk("a", 900000), {{profiles, profileList(20)}, {theme, "dark"}}, ""), 20,
         false, true},
        {"junk after the program's settings",
         settingsFile("", {{profiles, profileList(20)}, {theme, "dark"}}, junk("z", 900000)), 20,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.file.size(), FileUserDefaults::kMaxFileSize);
        fs::remove_all(settings_.parent_path());
        fs::create_directories(settings_.parent_path());
        std::ofstream(settings_, std::ios::binary) << c.file;

        Started first = start();
        const auto [firstStatus, firstErrors] = finish(first);
        EXPECT_EQ(firstStatus, 0) << firstErrors;
        const std::string count =
            std::to_string(c.profiles) + (c.profiles == 1 ? " profile," : " profiles,");
        EXPECT_NE(first.firstLine.find(count), std::string::npos) << first.firstLine;
        EXPECT_EQ(firstErrors.find("\"" + profiles + "\""), std::string::npos)
            << "the profile list is never given up for junk: " << firstErrors;

        const std::string written = readText(settings_);
        EXPECT_LE(written.size(), FileUserDefaults::kMaxFileSize);
        const auto decoded = FileUserDefaults::decode(written, Config::isOwnSettingsKey);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->droppedKeys.empty() && decoded->tooLargeKeys.empty());
        EXPECT_EQ(decoded->values.count(profiles), 1u);
        EXPECT_EQ(decoded->values.count(std::string(Config::activeMouseProfileIDKey)), 1u);
        ASSERT_EQ(decoded->values.count(theme), 1u);
        EXPECT_EQ(decoded->values.at(theme), PropertyValue("dark"));
        EXPECT_EQ(decoded->values.count(carried), c.carriedListKept ? 1u : 0u);
        std::size_t junkKept = 0;
        for (const auto& entry : decoded->values)
            junkKept += !Config::isOwnSettingsKey(entry.first);
        const auto original = FileUserDefaults::decode(c.file);
        // All but the two own keys.
        const std::size_t junkBefore = original->values.size() + original->tooLargeKeys.size() - 2;
        if (c.someJunkLeftOut) {
            EXPECT_GT(junkKept, 0u) << "what fits stays";
            EXPECT_LT(junkKept, junkBefore);
            EXPECT_NE(firstErrors.find("too large to read"), std::string::npos) << firstErrors;
        } else {
            EXPECT_EQ(junkKept, c.carriedListKept ? 1u : 0u);
        }
        if (!c.carriedListKept && !c.someJunkLeftOut) {
            // What did not fit is in the file that was replaced, kept beside it.
            std::size_t keptWhole = 0;
            for (const auto& entry : fs::directory_iterator(settings_.parent_path())) {
                if (entry.path() != settings_ && readText(entry.path()) == c.file) ++keptWhole;
            }
            EXPECT_EQ(keptWhole, 1u);
            EXPECT_NE(firstErrors.find("\"" + carried + "\""), std::string::npos) << firstErrors;
        }

        Started second = start();
        const auto [secondStatus, secondErrors] = finish(second);
        EXPECT_EQ(secondStatus, 0);
        EXPECT_EQ(second.firstLine.substr(second.firstLine.find(':')),
                  first.firstLine.substr(first.firstLine.find(':')));
        EXPECT_EQ(secondErrors.find("Settings file"), std::string::npos) << secondErrors;
        EXPECT_EQ(readText(settings_), written);
    }
}

TEST_F(ProgramStartTest, AStartWithNothingChangedWritesNothing) {
    ASSERT_EQ(run().exitCode, 0);
    struct stat before {};
    ASSERT_EQ(::stat(settings_.c_str(), &before), 0);
    ASSERT_EQ(run().exitCode, 0);
    struct stat after {};
    ASSERT_EQ(::stat(settings_.c_str(), &after), 0);
    // Every write replaces the file, so an unchanged file is still the same one.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace clikora
