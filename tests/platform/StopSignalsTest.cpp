#include "platform/linux/StopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SystemClock.h"
#include "platform/ThreadRunLoop.h"

namespace clikora::platform::linux {
namespace {

// Runs `body` in a child process, which has no other threads, and answers its exit status. An
// alarm ends a child that never finishes, so a fault shows as a failure rather than a hang.
int inChild(int (*body)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program's shape: the requests are taken from the start, loading happens, then the main
// loop runs until a stop.
int runLoop(bool stopWhileLoading,
            StopSignals::BeforeHandler beforeHandler = StopSignals::BeforeHandler::remember) {
    StopSignals signals(beforeHandler);
    ThreadRunLoop loop(SystemClock::shared());
    if (stopWhileLoading) ::kill(::getpid(), SIGTERM);
    signals.onRequest([&loop] { loop.stop(); });
    if (!stopWhileLoading) ::kill(::getpid(), SIGINT);
    loop.run();
    return signals.requested() ? 0 : 1;
}

TEST(StopSignalsTest, AStopWhileRunningEndsTheLoop) {
    EXPECT_EQ(inChild([] { return runLoop(false); }), 0);
}

TEST(StopSignalsTest, AStopWhileLoadingEndsTheLoopBeforeItRunsAnything) {
    EXPECT_EQ(inChild([] { return runLoop(true); }), 0);
}

TEST(StopSignalsTest, WhereLoadingCannotBeStoppedARequestEndsTheProcessAtOnce) {
    EXPECT_EQ(inChild([] {
                  StopSignals signals(StopSignals::BeforeHandler::endProcess);
                  ::kill(::getpid(), SIGTERM);
                  // Loading that never ends: only the signal can finish this child.
                  for (;;) ::pause();
                  return 1;
              }),
              128 + SIGTERM);
}

TEST(StopSignalsTest, OnceTheHandlerIsSetARequestOnlyStopsTheLoop) {
    EXPECT_EQ(inChild([] { return runLoop(false, StopSignals::BeforeHandler::endProcess); }), 0);
}

TEST(StopSignalsTest, AClosedOutputDoesNotEndTheProcess) {
    EXPECT_EQ(inChild([] {
                  StopSignals signals;
                  int ends[2];
                  if (::pipe(ends) != 0) return 2;
                  ::close(ends[0]);
                  const char byte = 'x';
                  return ::write(ends[1], &byte, 1) < 0 && errno == EPIPE ? 0 : 1;
              }),
              0);
}

TEST(StopSignalsTest, WithoutARequestItEndsQuietly) {
    EXPECT_EQ(inChild([] {
                  StopSignals signals;
                  return signals.requested() ? 1 : 0;
              }),
              0);
}

}  // namespace
}  // namespace clikora::platform::linux
