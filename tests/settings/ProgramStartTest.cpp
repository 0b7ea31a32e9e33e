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
