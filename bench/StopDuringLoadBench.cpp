// How long the program takes to stop when SIGTERM arrives while it loads a settings file of the
// largest size it reads: from the signal to the end of the process. The program is the built
// one, started headless with the file in a configuration folder of its own; the signal comes
// `range(0)` milliseconds after the start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "TemporaryFolder.h"
#include "platform/linux/FileUserDefaults.h"
#include "settings/Config.h"

namespace {

using clikora::platform::linux::FileUserDefaults;

// The costliest file the program reads whole: settings of tiny values up to the size limit.
void writeLargestSettings(const std::filesystem::path& folder) {
    std::string text = "{\"a0\": 1";
    for (int k = 1; text.size() < FileUserDefaults::kMaxFileSize - 32; ++k) {
        text += ", \"a" + std::to_string(k) + "\": 1";
    }
    std::ofstream(folder / (std::string(clikora::Config::bundleIdentifier) + ".json"),
                  std::ios::binary)
        << text << "}";
}

void BM_StopDuringLoad(benchmark::State& state) {
    TemporaryFolder folder;
    writeLargestSettings(folder.path);
    const auto delay = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child < 0) std::abort();
        if (child == 0) {
            ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
            ::unsetenv("XDG_RUNTIME_DIR");
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(CLIKORA_PROGRAM, CLIKORA_PROGRAM, "--headless", nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(delay);
        const auto signalled = std::chrono::steady_clock::now();
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count());
    }
}
BENCHMARK(BM_StopDuringLoad)
    ->ArgName("signal after ms")
    ->Arg(0)
    ->Arg(20)
    ->Arg(100)
    ->Arg(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
