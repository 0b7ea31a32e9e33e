#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Console.h"

namespace clikora::platform {
namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe() {
        for (const int end : ends) {
            if (end >= 0) ::close(end);
        }
    }
    // Fills the pipe until a write would block; the write end stays blocking.
    void fill() {
        const int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'f');
        while (::write(ends[1], block.data(), block.size()) > 0) {
        }
        const std::string byte(1, 'f');
        while (::write(ends[1], byte.data(), 1) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, flags);
    }
    // Up to the end of the pipe: every write end closed.
    std::string readAll() {
        std::string text;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, std::size_t(n));
        return text;
    }
    int ends[2] = {-1, -1};
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(StandardOutputConsole, EveryLineIsWrittenInOrderByTheEnd) {
    Pipe pipe;
    std::string expected;
    std::thread reader;
    std::string read;
    {
        StandardOutputConsole console(pipe.ends[1]);
        // More than the queue holds, with a reader that keeps up: nothing is lost.
        reader = std::thread([&] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(pipe.ends[0], buffer, sizeof buffer)) > 0) {
                read.append(buffer, std::size_t(n));
            }
        });
        for (int k = 0; k < 100; ++k) {
            const std::string line = "line " + std::to_string(k) + std::string(300, '.');
            console.print(line);
            expected += line + "\n";
            if (k % 50 == 49) console.flush();
        }
    }
    ::close(pipe.ends[1]);
    pipe.ends[1] = -1;
    reader.join();
    EXPECT_EQ(read, expected);
}

// The reader has stopped with the pipe full (a suspended terminal): printing goes on at once,
// lines past the queue are dropped, and once the reader is back a line says how many.
TEST(StandardOutputConsole, AStuckOutputDropsLinesInsteadOfBlocking) {
    Pipe pipe;
    pipe.fill();
    const int printed = int(StandardOutputConsole::queueCapacity) + 1000;
    std::string text;
    std::thread reader;
    {
        StandardOutputConsole console(pipe.ends[1]);
        // Were print() to wait for the output, this would never end.
        for (int k = 0; k < printed; ++k) console.print("line " + std::to_string(k));
        reader = std::thread([&] { text = pipe.readAll(); });
        console.flush();
    }
    ::close(pipe.ends[1]);
    pipe.ends[1] = -1;
    reader.join();

    // What filled the pipe has no line break: it prefixes the first line.
    text.erase(0, text.find_first_not_of('f'));
    // The lines kept, in order; where some were lost, a note says how many.
    const std::string note = "\xE2\x80\xA6 ";
    const std::string dropped = " console lines dropped";
    int next = 0;
    int kept = 0;
    int notes = 0;
    for (const auto& line : linesOf(text)) {
        if (line.rfind(note, 0) == 0) {
            ASSERT_EQ(line.substr(line.size() - dropped.size()), dropped) << line;
            next += std::stoi(line.substr(note.size()));
            ++notes;
        } else {
            ASSERT_EQ(line, "line " + std::to_string(next));
            ++next;
            ++kept;
        }
    }
    EXPECT_EQ(next, printed) << "every line is written or counted";
    EXPECT_GE(kept, int(StandardOutputConsole::queueCapacity));
    EXPECT_GE(notes, 1);
    EXPECT_EQ(linesOf(text).back().rfind(note, 0), 0u) << "the last lines were the ones lost";
}

// Nobody reads any more: writing stops, printing goes on, and the process lives.
TEST(StandardOutputConsole, AClosedOutputIsLeftAlone) {
    Pipe pipe;
    ::close(pipe.ends[0]);
    pipe.ends[0] = -1;
    StandardOutputConsole console(pipe.ends[1]);
    for (int k = 0; k < 1000; ++k) console.print("line " + std::to_string(k));
    console.flush();
}

}  // namespace
}  // namespace clikora::platform
