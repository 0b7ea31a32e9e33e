#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace clikora::platform {

// Where the program's console lines go (standard output, or a recording in tests).
class Console {
public:
    virtual ~Console() = default;
    virtual void print(std::string_view line) = 0;
};

class StandardOutputConsole final : public Console {
public:
    void print(std::string_view line) override;
    static StandardOutputConsole& shared();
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
