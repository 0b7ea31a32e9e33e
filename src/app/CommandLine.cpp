#include "app/CommandLine.h"

namespace clikora {

CommandLine CommandLine::parse(const std::vector<std::string_view>& arguments) {
    CommandLine command;
    for (const std::string_view argument : arguments) {
        if (argument == "--headless") {
            command.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            command.action = Action::help;
            return command;
        } else if (argument == "--version") {
            command.action = Action::version;
            return command;
        } else {
            command.action = Action::usageError;
            command.unknownArgument = std::string(argument);
            return command;
        }
    }
    return command;
}

CommandLine CommandLine::parse(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return parse(arguments);
}

std::string usageText(std::string_view settingsFile, std::string_view autostartFolder) {
    std::string text =
        "Usage: clikora [--headless | --help | --version]\n"
        "\n"
        "Makes external mice behave better: click debounce, smooth scrolling, zoom and\n"
        "horizontal scrolling with a modifier and the wheel, profiles and click statistics, and\n"
        "the battery, DPI and polling rate of supported mice.\n"
        "\n"
        "  clikora             opens the window and puts an item in the tray. Closing the window\n"
        "                      leaves the program running; starting it again brings the window\n"
        "                      back. Quit from the tray menu or the window's menu.\n"
        "  clikora --headless  runs without a window (for sessions without a display) until\n"
        "                      stopped with Ctrl-C, SIGTERM or SIGHUP.\n"
        "  --help              prints this text.\n"
        "  --version           prints the version.\n"
        "\n"
        "Environment:\n"
        "  CLIKORA_PLATFORM=sim   simulated services with demo mice; settings are not saved.\n"
        "  POSTHOG_PROJECT_TOKEN  anonymous usage analytics are sent only with a project token\n"
        "                         (POSTHOG_PROJECT_ID and POSTHOG_HOST choose where to).\n"
        "  XDG_CONFIG_HOME        the folder of the settings and the autostart entry.\n"
        "\n"
        "Settings: ";
    text += settingsFile;
    text += "\nLaunch at login: an entry in ";
    text += autostartFolder;
    text += "\n";
    return text;
}

}  // namespace clikora
