// The built program, started as a user, a service or a pipeline starts it, with its settings in a
// folder of the test's own. Run by root, the program (and what stands in for a running one) runs
// as nobody, so that a folder without write permission stops it as it stops any user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/InstanceChannel.h"
#include "platform/linux/SingleInstanceLock.h"

namespace clikora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;
const std::string kName = "com.quenlow.Tarrowby";
const std::string kSettingsName = kName + ".json";
const std::string kLockName = kName + ".lock";
const std::string kChannelName = kName + ".socket";
constexpr uid_t kUnprivileged = 65534;

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Started {
    pid_t pid = -1;
    int errors = -1;  // read end of its standard error
};

// In a child process: from root to nobody; otherwise nothing changes.
bool dropPrivileges() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(kUnprivileged, kUnprivileged, kUnprivileged) == 0 &&
           ::setresuid(kUnprivileged, kUnprivileged, kUnprivileged) == 0;
}

// Starts the program, headless unless `windowed`, on the real platform unless `environment` sets
// CLIKORA_PLATFORM, with `environment` changes and `out` as its standard output.
Started start(const Environment& environment, int out, bool windowed = false) {
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::unsetenv("CLIKORA_PLATFORM");
        for (const auto& [name, value] : environment) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        ::dup2(out, 1);
        ::dup2(errors[1], 2);
        if (!dropPrivileges()) ::_exit(126);
        if (windowed) {
            ::execl(CLIKORA_PROGRAM, CLIKORA_PROGRAM, nullptr);
        } else {
            ::execl(CLIKORA_PROGRAM, CLIKORA_PROGRAM, "--headless", nullptr);
        }
        ::_exit(127);
    }
    ::close(errors[1]);
    return {child, errors[0]};
}

// Reads `fd` until a line holding `text` has come, up to the bound.
bool waitForLine(int fd, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, std::size_t(n));
        if (seen.find(text) != std::string::npos) return true;
    }
    return false;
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
        home_ = folder_ / "home";
        giveAway(folder_);
        for (const auto& folder : {config_, home_}) makeFolder(folder, 0755);
        makeFolder(runtime_, 0700);
    }
    void TearDown() override {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder_, error)) {
            if (entry.is_directory(error)) ::chmod(entry.path().c_str(), 0755);
        }
        fs::remove_all(folder_, error);
    }

    // The program's user owns what the test makes for it.
    static void giveAway(const fs::path& path) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), kUnprivileged, kUnprivileged), 0);
        }
    }
    static void makeFolder(const fs::path& folder, mode_t mode) {
        fs::create_directories(folder);
        giveAway(folder);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    }

    // A session of the user's: the settings and runtime folders of the test, and a home.
    Environment desktop() const {
        return {{"HOME", home_.string()},
                {"XDG_CONFIG_HOME", config_.string()},
                {"XDG_RUNTIME_DIR", runtime_.string()}};
    }

    // Waits until the program has written its settings file: by then it has loaded, printed its
    // summary and holds its lock.
    bool waitForSettingsFile() { return waitForFile(config_ / kSettingsName); }

    // Waits until `file` is there (made, moved there or bound as a socket), up to the bound.
    static bool waitForFile(const fs::path& file) {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0) return false;
        ::inotify_add_watch(watch, file.parent_path().c_str(),
                            IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE);
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        bool found = false;
        while (!(found = fs::exists(file)) && std::chrono::steady_clock::now() < deadline) {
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
    fs::path home_;
};

// `clikora --headless | head -1`: the reader is gone before the program's first line. The
// program keeps running without its output, and a stop ends it as it should, saving first.
TEST_F(ProgramTest, AClosedOutputIsNoReasonToDie) {
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ::close(output[0]);
    const Started program = start(desktop(), output[1]);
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
    const Environment session = desktop();
    const Environment service{{"XDG_CONFIG_HOME", config_.string()},
                              {"XDG_RUNTIME_DIR", std::nullopt}};
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& [first, second] : {std::pair{session, service}, std::pair{service, session}}) {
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

// A settings folder that cannot be written (read-only, or under a home folder that is not there)
// does not keep the program from running: it says that nothing is saved, and a second start, from
// the same session or from one without a runtime folder (su, ssh, cron), still finds it running.
// The demo, whose settings live in memory, needs no settings folder and says nothing of saving.
TEST_F(ProgramTest, AFolderItCannotWriteDoesNotKeepItFromRunning) {
    const fs::path locked = folder_ / "locked";
    makeFolder(locked, 0555);
    const Environment readOnly{{"XDG_CONFIG_HOME", config_.string()}};
    const Environment noHome{{"XDG_CONFIG_HOME", std::nullopt},
                             {"HOME", (locked / "home").string()}};
    struct Case {
        std::string name;
        Environment folders;
        bool earlierLock;  // a lock file left from when the folder could be written
    };
    const std::vector<Case> cases = {
        {"read-only settings folder", readOnly, false},
        {"read-only settings folder with an earlier lock", readOnly, true},
        {"no home folder", noHome, false},
    };
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& c : cases) {
        for (const bool demo : {false, true}) {
            SCOPED_TRACE(c.name + (demo ? ", demo" : ""));
            ::chmod(config_.c_str(), 0755);
            fs::remove(config_ / kLockName);
            if (c.earlierLock) {
                std::ofstream(config_ / kLockName).flush();
                giveAway(config_ / kLockName);
            }
            ::chmod(config_.c_str(), 0555);
            Environment session = desktop();
            session.insert(session.end(), c.folders.begin(), c.folders.end());
            if (demo) session.emplace_back("CLIKORA_PLATFORM", "sim");
            Environment service = session;
            service.emplace_back("XDG_RUNTIME_DIR", std::nullopt);

            int output[2];
            ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
            const Started running = start(session, output[1]);
            ::close(output[1]);
            ASSERT_GT(running.pid, 0);
            const bool started = waitForLine(output[0], "settings in");

            const Started again = start(service, quiet);
            const auto secondStatus = waitForEnd(again.pid);
            const std::string secondSaid = readAll(again.errors);

            ::kill(running.pid, SIGTERM);
            const auto status = waitForEnd(running.pid);
            const std::string said = readAll(running.errors);
            ::close(output[0]);
            EXPECT_TRUE(started) << said;
            ASSERT_TRUE(status);
            EXPECT_TRUE(WIFEXITED(*status)) << said;
            const bool toldUnsaved =
                said.find("runs without saving its settings") != std::string::npos;
            EXPECT_EQ(toldUnsaved, !demo) << said;
            if (demo) {
                EXPECT_EQ(WEXITSTATUS(*status), 0) << said;
            }

            ASSERT_TRUE(secondStatus);
            EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 1) << secondSaid;
            EXPECT_NE(secondSaid.find("already running"), std::string::npos) << secondSaid;
        }
    }
    ::close(quiet);
    EXPECT_FALSE(fs::exists(locked / "home"));
}

// What stands in for a running program, in a child process as the program's user: holds the lock
// when told "l", listens when told "s", then says whether a show request came ("y" or "n").
class HeldLock {
public:
    explicit HeldLock(const fs::path& config, const fs::path& runtime) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            char step = 0;
            if (!dropPrivileges() || ::read(toChild[0], &step, 1) != 1) ::_exit(1);
            const platform::linux::SingleInstanceLock lock(config / kLockName);
            if (::write(fromChild[1], lock.isHeld() ? "l" : "-", 1) != 1) ::_exit(1);
            if (::read(toChild[0], &step, 1) != 1) ::_exit(1);
            platform::linux::InstanceChannel channel(runtime / kChannelName);
            pollfd request{channel.fd(), POLLIN, 0};
            const bool asked =
                channel.isListening() &&
                ::poll(&request, 1, int(std::chrono::milliseconds(kBound).count())) > 0 &&
                channel.receiveShowRequests() > 0;
            ::_exit(::write(fromChild[1], asked ? "y" : "n", 1) == 1 ? 0 : 1);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
    }
    ~HeldLock() {
        ::close(to_);
        ::close(from_);
        if (pid_ > 0) waitForEnd(pid_);
    }
    // Sends one step, and returns the child's answer.
    char step(char command) {
        char answer = 0;
        if (::write(to_, &command, 1) != 1 || ::read(from_, &answer, 1) != 1) return 0;
        return answer;
    }
    bool tell(char command) { return ::write(to_, &command, 1) == 1; }
    char answer() {
        char answer = 0;
        return ::read(from_, &answer, 1) == 1 ? answer : 0;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

// Two windowed starts at once: the loser may find the lock taken before the winner listens. It
// waits for the winner rather than saying it is running, and the winner's window comes forward.
TEST_F(ProgramTest, AWindowedStartReachesARunningProgramThatDoesNotListenYet) {
    HeldLock winner(config_, runtime_);
    ASSERT_EQ(winner.step('l'), 'l');
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, config_.c_str(), IN_OPEN), 0);

    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const Started loser = start(desktop(), quiet, true);
    ::close(quiet);
    // The loser has tried the lock: only now does the winner listen.
    pollfd opened{watch, POLLIN, 0};
    EXPECT_EQ(::poll(&opened, 1, int(std::chrono::milliseconds(kBound).count())), 1);
    ::close(watch);
    ASSERT_TRUE(winner.tell('s'));

    const auto status = waitForEnd(loser.pid);
    const std::string said = readAll(loser.errors);
    EXPECT_EQ(winner.answer(), 'y');
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << said;
    EXPECT_EQ(said.find("already running"), std::string::npos) << said;
}

// `clikora` hands a windowed start on to the window program; the process keeps the name the user
// started, so that pgrep -x clikora and killall clikora find it.
TEST_F(ProgramTest, TheWindowedProgramKeepsTheNameItWasStartedBy) {
    Environment session = desktop();
    session.emplace_back("CLIKORA_PLATFORM", "sim");
    session.emplace_back("QT_QPA_PLATFORM", "offscreen");
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const Started running = start(session, output[1], true);
    ::close(output[1]);
    // Loaded: the window program listens and has printed its summary.
    const bool listening =
        waitForFile(runtime_ / kChannelName) && waitForLine(output[0], "settings in");
    std::string name;
    std::ifstream(fs::path("/proc") / std::to_string(running.pid) / "comm") >> name;
    ::kill(running.pid, SIGTERM);
    const auto status = waitForEnd(running.pid);
    const std::string said = readAll(running.errors);
    ::close(output[0]);
    EXPECT_TRUE(listening) << said;
    EXPECT_EQ(name, "clikora");
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << said;
}

}  // namespace
}  // namespace clikora
