#include "platform/Console.h"

#include <cstdio>

namespace clikora::platform {

void StandardOutputConsole::print(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

StandardOutputConsole& StandardOutputConsole::shared() {
    static StandardOutputConsole console;
    return console;
}

void RecordingConsole::print(std::string_view line) {
    std::lock_guard guard(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> RecordingConsole::lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
}

void RecordingConsole::clear() {
    std::lock_guard guard(mutex_);
    lines_.clear();
}

}  // namespace clikora::platform
