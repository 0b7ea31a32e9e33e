#include "platform/linux/XdgUrlOpener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace clikora::platform::linux {
namespace {

struct RecordingLauncher final : ProgramLauncher {
    bool launch(const std::vector<std::string>& arguments) override {
        launched.push_back(arguments);
        return starts;
    }
    std::vector<std::vector<std::string>> launched;
    bool starts = true;
};

TEST(XdgUrlOpener, HandsWebAddressesToXdgOpen) {
    RecordingLauncher launcher;
    XdgUrlOpener opener(launcher);
    EXPECT_TRUE(opener.open("https://clikora.app/report-issue?type=issue"));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(
        launcher.launched[0],
        (std::vector<std::string>{"xdg-open", "https://clikora.app/report-issue?type=issue"}));
    launcher.starts = false;
    EXPECT_FALSE(opener.open("http://clikora.app"));
}

TEST(XdgUrlOpener, RefusesWhatIsNoWebAddress) {
    RecordingLauncher launcher;
    XdgUrlOpener opener(launcher);
    const char* refused[] = {
        "",
        "--help",
        "file:///etc/passwd",
        "/home/user/file",
        "x-apple.systempreferences:com.apple.preference.security",
        "https://",
        "https:///path",
        "https://host/with space",
        "https://host/\nline",
        "javascript:alert(1)",
    };
    for (const char* url : refused) EXPECT_FALSE(opener.open(url)) << url;
    EXPECT_FALSE(opener.open(std::string(5000, 'a').insert(0, "https://")));
    EXPECT_TRUE(launcher.launched.empty());
}

// The running program blocks its stop signals and ignores SIGPIPE; a program it starts (the
// browser opener) must be stoppable as any other: nothing blocked, nothing ignored.
TEST(SpawnProgramLauncher, StartsProgramsWithNoSignalBlockedOrIgnored) {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&stops, signal);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stops, &before), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction pipeBefore {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &pipeBefore), 0);

    // The child reports its own mask and ignored set through a pipe it inherits.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
    SpawnProgramLauncher launcher;
    const bool started = launcher.launch(
        {"sh", "-c",
         "exec grep -E '^Sig(Blk|Ign):' /proc/self/status >&" + std::to_string(report[1])});
    ::close(report[1]);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGPIPE, &pipeBefore, nullptr);
    ASSERT_TRUE(started);

    std::string said;
    char buffer[256];
    ssize_t length;
    while ((length = ::read(report[0], buffer, sizeof buffer)) > 0) said.append(buffer, length);
    ::close(report[0]);
    // The classic signals, 1 to 31: glibc keeps its own two real-time signals ignored in every
    // child it spawns, and sets them up again where it needs them.
    unsigned long long blocked = ~0ULL;
    unsigned long long ignored = ~0ULL;
    ASSERT_EQ(std::sscanf(said.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2)
        << said;
    constexpr unsigned long long kClassic = (1ULL << 31) - 1;
    EXPECT_EQ(blocked & kClassic, 0u) << said;
    EXPECT_EQ(ignored & kClassic, 0u) << said;
}

}  // namespace
}  // namespace clikora::platform::linux
