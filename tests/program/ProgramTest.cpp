// The built program, started headless as a user, a service or a pipeline starts it, with its
// settings in a folder of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clikora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;
const std::string kSettingsName = "com.quenlow.Tarrowby.json";

struct Started {
    pid_t pid = -1;
    int errors = -1;  // read end of its standard error
};

// Starts the program headless on the real platform with `environment` changes and `out` as its
// standard output.
Started start(const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
              int out) {
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        for (const auto& [name, value] : environment) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        ::unsetenv("CLIKORA_PLATFORM");
        ::dup2(out, 1);
        ::dup2(errors[1], 2);
        ::execl(CLIKORA_PROGRAM, CLIKORA_PROGRAM, "--headless", nullptr);
        ::_exit(127);
    }
    ::close(errors[1]);
    return {child, errors[0]};
}

// Waits for the program to end, up to the bound; its exit status as waitpid gives it, or none.
std::optional<int> waitForEnd(pid_t pid) {
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd ended{handle, POLLIN, 0};
        const int ready = ::poll(&ended, 1, int(std::chrono::milliseconds(kBound).count()));
        ::close(handle);
        if (ready <= 0) ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (handle < 0) return status;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? std::nullopt
                                                              : std::optional<int>(status);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
    ::close(fd);
    return text;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "clikora-program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        config_ = folder_ / "config";
        runtime_ = folder_ / "runtime";
        fs::create_directories(config_);
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    // Waits until the program has written its settings file: by then it has loaded, printed its
    // summary and holds its lock.
    bool waitForSettingsFile() {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0) return false;
        ::inotify_add_watch(watch, config_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        bool found = false;
        while (!(found = fs::exists(config_ / kSettingsName)) &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                char events[4096];
                while (::read(watch, events, sizeof events) > 0) {
                }
            }
        }
        ::close(watch);
        return found;
    }

    fs::path folder_;
    fs::path config_;
    fs::path runtime_;
};

// `clikora --headless | head -1`: the reader is gone before the program's first line. The
// program keeps running without its output, and a stop ends it as it should, saving first.
TEST_F(ProgramTest, AClosedOutputIsNoReasonToDie) {
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ::close(output[0]);
    const Started program = start(
        {{"XDG_CONFIG_HOME", config_.string()}, {"XDG_RUNTIME_DIR", runtime_.string()}}, output[1]);
    ::close(output[1]);
    ASSERT_GT(program.pid, 0);
    const bool running = waitForSettingsFile();
    ::kill(program.pid, SIGTERM);
    const auto status = waitForEnd(program.pid);
    const std::string errors = readAll(program.errors);
    EXPECT_TRUE(running) << errors;
    ASSERT_TRUE(status) << "it did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << errors;
    if (WIFEXITED(*status)) {
        EXPECT_EQ(WEXITSTATUS(*status), 0) << errors;
    }
}

// A start from su, ssh or cron has no runtime folder; one from the desktop has. Both use the
// same settings file, so whichever comes second finds the first running and leaves.
TEST_F(ProgramTest, OneProgramPerSettingsFileWithOrWithoutARuntimeFolder) {
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
    const Environment desktop{{"XDG_CONFIG_HOME", config_.string()},
                              {"XDG_RUNTIME_DIR", runtime_.string()}};
    const Environment service{{"XDG_CONFIG_HOME", config_.string()},
                              {"XDG_RUNTIME_DIR", std::nullopt}};
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& [first, second] : {std::pair{desktop, service}, std::pair{service, desktop}}) {
        fs::remove(config_ / kSettingsName);
        const Started running = start(first, quiet);
        ASSERT_GT(running.pid, 0);
        ASSERT_TRUE(waitForSettingsFile());

        const Started again = start(second, quiet);
        const auto status = waitForEnd(again.pid);
        const std::string said = readAll(again.errors);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << said;
        EXPECT_NE(said.find("already running"), std::string::npos) << said;

        ::kill(running.pid, SIGTERM);
        const auto ended = waitForEnd(running.pid);
        readAll(running.errors);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
    }
    ::close(quiet);
}

}  // namespace
}  // namespace clikora
