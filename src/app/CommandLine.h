#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace clikora {

// What the program was asked on its command line. Read before anything else starts, so that
// asking for the usage or the version, or a mistyped option, never takes the lock or opens a
// window.
struct CommandLine {
    enum class Action { run, help, version, usageError };

    Action action = Action::run;
    bool headless = false;
    // The first argument that is not an option of the program (usage error).
    std::string unknownArgument;

    // The arguments after the program's name; the first of --help, --version or an unknown
    // argument decides.
    static CommandLine parse(const std::vector<std::string_view>& arguments);
    static CommandLine parse(int argc, const char* const* argv);
};

// The usage: both ways to run, the environment the program reads and where its files live
// (`settingsFile` and `autostartFolder` as shown to the user).
std::string usageText(std::string_view settingsFile, std::string_view autostartFolder);

}  // namespace clikora
