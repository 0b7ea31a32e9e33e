// The headless program reads the stored settings and reports them in one line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/FileUserDefaults.h"
#include "settings/Config.h"

namespace clikora {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    std::string output;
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

    ProgramRun run() {
        const std::string command = "env XDG_CONFIG_HOME='" + (home_ / "config").string() +
                                    "' HOME='" + home_.string() + "' '" + program_.string() +
                                    "' 2>/dev/null";
        ProgramRun result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return result;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
        const int status = ::pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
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

TEST_F(ProgramStartTest, WithNothingStoredReportsEmptySettingsAndWritesNothing) {
    const ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_EQ(result.output.rfind("Clikora ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("no stored profiles, 0 protected clicks, 0 prevented repeats"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(settings_.string()), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(home_ / ".config")) << "the user's own folder is not used";
    EXPECT_FALSE(fs::exists(settings_));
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
    EXPECT_NE(result.output.find("2 profiles, 1 protected clicks, 1 prevented repeats"),
              std::string::npos)
        << result.output;
}

TEST_F(ProgramStartTest, UnreadableSettingsDoNotStopTheStart) {
    fs::create_directories(settings_.parent_path());
    std::ofstream(settings_) << "{ not json";
    const ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("no stored profiles"), std::string::npos) << result.output;
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(settings_.parent_path())) {
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) ++kept;
    }
    EXPECT_EQ(kept, 1u);
}

}  // namespace
}  // namespace clikora
