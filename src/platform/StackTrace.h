#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clikora::platform {

// An exception that no code caught: the name of its type, its message when it has one, and the
// call-stack lines of the thread it escaped on (innermost first).
struct UncaughtException {
    std::string typeName;
    std::optional<std::string> reason;
    std::vector<std::string> stackLines;
};

// The image and the symbol text of one call-stack line. `image` is empty when the line names
// none; `symbol` is then the whole line.
struct StackLineParts {
    std::string image;
    std::string symbol;

    bool operator==(const StackLineParts&) const = default;
};

// Call stacks and the process-wide hook for uncaught exceptions.
class StackTrace {
public:
    using UncaughtExceptionHandler = std::function<void(const UncaughtException&)>;

    virtual ~StackTrace() = default;

    // The calling thread's call-stack lines in this platform's layout, innermost first.
    virtual std::vector<std::string> currentStackLines() const = 0;
    // Splits a line of this platform's layout; none for a line in any other layout.
    virtual std::optional<StackLineParts> parseLine(std::string_view line) const = 0;
    // Installs the handler of uncaught exceptions, replacing any earlier one (which is not
    // called). It runs on the thread the exception escaped on; the process ends once it returns.
    virtual void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) = 0;
};

}  // namespace clikora::platform
