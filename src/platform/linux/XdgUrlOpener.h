#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/UrlOpener.h"

namespace clikora::platform::linux {

// Starts a program without a shell and without waiting for it.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // `arguments[0]` is looked up on PATH. True when the program started.
    virtual bool launch(const std::vector<std::string>& arguments) = 0;
};

// posix_spawn, the child reaped by a thread of its own: a browser that xdg-open waits for may
// run for hours, and the caller is the main thread.
class SpawnProgramLauncher final : public ProgramLauncher {
public:
    bool launch(const std::vector<std::string>& arguments) override;
};

// Web addresses through xdg-open, the desktop's own choice of browser. Only absolute http and
// https addresses are handed over, so no text can reach xdg-open as an option or a local file.
class XdgUrlOpener final : public UrlOpener {
public:
    explicit XdgUrlOpener(ProgramLauncher& launcher) : launcher_(launcher) {}

    bool open(std::string_view url) override;

    static bool isWebAddress(std::string_view url);

private:
    ProgramLauncher& launcher_;
};

}  // namespace clikora::platform::linux
