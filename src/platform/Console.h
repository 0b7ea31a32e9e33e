#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace clikora::platform {

// Where the program's console lines go (standard output, or a recording in tests).
class Console {
public:
    virtual ~Console() = default;
    virtual void print(std::string_view line) = 0;
};

// Lines for a file descriptor (standard output), written by a thread of its own. print() only
// copies the line into a bounded queue, so the threads that route input never wait for a slow
// or stopped reader (a full pipe, a suspended terminal): when the queue is full the line is
// dropped and counted, and once output moves again a line says how many were lost. An output
// whose reader has gone (EPIPE) is left alone from then on. The destructor writes what is
// queued, waiting a little for a stuck reader but not for ever.
class StandardOutputConsole final : public Console {
public:
    // Lines waiting at once; past this they are dropped.
    static constexpr std::size_t queueCapacity = 256;
    // Room kept per queued line, so that a line up to this long costs print() no allocation.
    static constexpr std::size_t reservedLineLength = 160;
    // How long the destructor waits for a stuck reader before it gives up on what is left: with
    // the rest of a stop, well within the two seconds a stop may take.
    static constexpr int finalWaitMilliseconds = 1000;

    explicit StandardOutputConsole(int fd = 1);
    ~StandardOutputConsole() override;
    StandardOutputConsole(const StandardOutputConsole&) = delete;
    StandardOutputConsole& operator=(const StandardOutputConsole&) = delete;

    void print(std::string_view line) override;
    // Waits until every line queued so far has been written (or dropped, or the output closed).
    void flush();
    static StandardOutputConsole& shared();

private:
    void run();
    // Writes all of `text`; false when the output is closed or failed, or is stuck once the
    // owner is stopping.
    bool writeOut(std::string_view text);

    const int fd_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;  // the writer waits on it
    std::condition_variable done_;  // flush() waits on it
    std::vector<std::string> slots_;
    std::size_t head_ = 0;   // next slot to write
    std::size_t count_ = 0;  // queued lines
    std::uint64_t dropped_ = 0;
    std::uint64_t queued_ = 0;   // lines ever queued
    std::uint64_t handled_ = 0;  // of those, written or given up by the writer
    bool writerWaiting_ = false;
    bool stopping_ = false;
    bool closed_ = false;
    std::thread writer_;
};

// Keeps every line; thread-safe.
class RecordingConsole final : public Console {
public:
    void print(std::string_view line) override;
    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace clikora::platform
