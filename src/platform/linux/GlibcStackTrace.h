#pragma once

#include "platform/StackTrace.h"

namespace clikora::platform::linux {

// Call stacks from glibc's backtrace(), in its layout: "/path/image(symbol+0x1d) [0x55d0c1a2b3c4]",
// "/path/image(+0x1234) [0x...]" or "[0x...]". Uncaught C++ exceptions are caught through
// std::set_terminate; after the handler has run the process ends with std::abort().
class GlibcStackTrace final : public StackTrace {
public:
    std::vector<std::string> currentStackLines() const override;
    // The image is the path's last component; the symbol is demangled and keeps its offset.
    // Without a symbol name the whole line stands as the symbol.
    std::optional<StackLineParts> parseLine(std::string_view line) const override;
    void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) override;
};

}  // namespace clikora::platform::linux
