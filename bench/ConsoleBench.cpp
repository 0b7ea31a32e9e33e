// What a console line costs the thread that prints it: the line a prevented repeat prints from
// inside the click tap, into a pipe that a reader drains as a terminal or a log would.
//   direct: formatted, written and flushed on the printing thread (the former console)
//   queued: formatted on the printing thread, written by the console's own writer
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/Console.h"

namespace {

// A pipe whose reader keeps it drained on a thread of its own.
struct DrainedPipe {
    DrainedPipe() {
        if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
        reader = std::thread([this] {
            std::array<char, 65536> buffer;
            while (::read(ends[0], buffer.data(), buffer.size()) > 0) {
            }
        });
    }
    ~DrainedPipe() {
        if (ends[1] >= 0) ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
    }
    int ends[2] = {-1, -1};
    std::thread reader;
};

int formatLine(std::array<char, 96>& buffer, long long button, long long gap) {
    return std::snprintf(buffer.data(), buffer.size(),
                         "Double click prevented! Button: %lld, Delta: %lldms", button, gap);
}

void BM_PreventedRepeatLine_Direct(benchmark::State& state) {
    DrainedPipe pipe;
    FILE* out = ::fdopen(::dup(pipe.ends[1]), "w");
    long long gap = 0;
    for (auto _ : state) {
        std::array<char, 96> buffer{};
        const int length = formatLine(buffer, 4, ++gap % 200);
        std::fwrite(buffer.data(), 1, std::size_t(length), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
    std::fclose(out);
}
BENCHMARK(BM_PreventedRepeatLine_Direct);

void BM_PreventedRepeatLine_Queued(benchmark::State& state) {
    DrainedPipe pipe;
    long long gap = 0;
    std::uint64_t printed = 0;
    {
        clikora::platform::StandardOutputConsole console(pipe.ends[1]);
        for (auto _ : state) {
            std::array<char, 96> buffer{};
            const int length = formatLine(buffer, 4, ++gap % 200);
            console.print(std::string_view(buffer.data(), std::size_t(length)));
            ++printed;
        }
    }
    state.counters["lines"] = double(printed);
}
BENCHMARK(BM_PreventedRepeatLine_Queued);

// The reader has stopped (a suspended terminal): the direct console blocks once the pipe is full,
// so only the queued one can be measured here. Lines past the queue are dropped and counted.
void BM_PreventedRepeatLine_QueuedStuckOutput(benchmark::State& state) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
    while (::write(ends[1], "xxxxxxxxxxxxxxxx", 16) > 0) {
    }
    long long gap = 0;
    {
        clikora::platform::StandardOutputConsole console(ends[1]);
        for (auto _ : state) {
            std::array<char, 96> buffer{};
            const int length = formatLine(buffer, 4, ++gap % 200);
            console.print(std::string_view(buffer.data(), std::size_t(length)));
        }
        // Lets the writer finish: the reader comes back.
        ::close(ends[0]);
    }
    ::close(ends[1]);
}
BENCHMARK(BM_PreventedRepeatLine_QueuedStuckOutput);

}  // namespace
