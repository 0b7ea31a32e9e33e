#include "platform/linux/XdgLoginItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/AtomicFile.h"
#include "platform/linux/XdgPaths.h"

namespace clikora::platform::linux {

namespace fs = std::filesystem;

namespace {

constexpr char kErrorType[] = "LoginItemError";

// The Exec key runs a command line: the path goes in double quotes with the characters that are
// special there escaped, then the whole value gets the key file's own backslash escaping, and
// "%" is doubled so no field code is read into it. Control characters cannot be written.
std::optional<std::string> execValue(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

// Autostart entries are a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaximumEntrySize = 64 * 1024;

// The entry's text when it is a regular file of a sane size; never blocks on what sits there.
std::optional<std::string> readEntry(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= kMaximumEntrySize) {
        text.emplace();
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || text->size() + static_cast<std::size_t>(n) > kMaximumEntrySize) {
                if (n != 0) text.reset();
                break;
            }
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

// The key file's own escapes of a string value.
std::string unescapeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += value[i];
                break;
        }
    }
    return out;
}

// The first argument of an Exec command line, its quoting and "%%" undone.
std::optional<std::string> firstArgument(std::string_view line) {
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    std::string argument;
    if (line[i] == '"') {
        for (++i;; ++i) {
            if (i >= line.size()) return std::nullopt;  // never closed
            if (line[i] == '"') break;
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            argument += line[i];
        }
    } else {
        for (; i < line.size() && line[i] != ' '; ++i) argument += line[i];
    }
    std::string program;
    for (std::size_t j = 0; j < argument.size(); ++j) {
        program += argument[j];
        if (argument[j] == '%' && j + 1 < argument.size() && argument[j + 1] == '%') ++j;
    }
    return program;
}

// The cause at the end of a failure text ("...: Permission denied"), when it names no path.
std::string causeOf(const std::string& failure) {
    const auto colon = failure.rfind(": ");
    std::string cause = colon == std::string::npos ? failure : failure.substr(colon + 2);
    return cause.find('/') == std::string::npos ? cause : std::string();
}

// A failure text with the autostart folder shown from the home folder.
std::string shownFromHome(std::string text, const fs::path& folder) {
    const std::string full = folder.string();
    const std::string shown = homeRelative(folder);
    if (full.empty() || full == shown) return text;
    for (auto at = text.find(full); at != std::string::npos;
         at = text.find(full, at + shown.size())) {
        text.replace(at, full.size(), shown);
    }
    return text;
}

}  // namespace

fs::path XdgLoginItem::defaultAutostartFolder() {
    return configHome() / "autostart";
}

XdgLoginItem::XdgLoginItem(fs::path autostartFolder, std::string bundleIdentifier,
                           std::string displayName, fs::path executable)
    : entry_(std::move(autostartFolder) / (bundleIdentifier + ".desktop")),
      displayName_(std::move(displayName)),
      executable_(std::move(executable)) {}

std::optional<std::string> XdgLoginItem::desktopEntry(const std::string& displayName,
                                                      const fs::path& executable) {
    auto exec = execValue(executable.string());
    if (!exec || executable.empty()) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           displayName + "\nExec=" + *exec +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<fs::path> XdgLoginItem::startedProgram(std::string_view entry) {
    bool inMainGroup = false;
    std::optional<std::string> exec;
    while (!entry.empty()) {
        const auto end = entry.find('\n');
        std::string_view line = entry.substr(0, end);
        entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return std::nullopt;
        }
        if (key == "Exec") exec = unescapeValue(value);
    }
    if (!exec) return std::nullopt;
    auto program = firstArgument(*exec);
    if (!program || program->empty()) return std::nullopt;
    return fs::path(*program);
}

LoginItem::Status XdgLoginItem::status() const {
    const auto text = readEntry(entry_);
    if (!text) return Status::notRegistered;
    const auto program = startedProgram(*text);
    // A bare name is looked up by the session, not in this program's folder.
    if (!program || !program->is_absolute() || executable_.empty()) return Status::notRegistered;
    std::error_code error;
    const bool ours = *program == executable_ || fs::equivalent(*program, executable_, error);
    return ours && !error ? Status::enabled : Status::notRegistered;
}

std::optional<ServiceError> XdgLoginItem::registerItem() {
    auto contents = desktopEntry(displayName_, executable_);
    if (!contents) {
        const std::string reason = "the program's path cannot be written into an autostart entry";
        return ServiceError{
            kErrorType, "The program's path cannot be written into an autostart entry.", reason};
    }
    // Replaces a stale entry as well: the atomic write never edits one in place.
    if (auto failure = writeFileAtomically(entry_, *contents, 0644)) {
        return ServiceError{kErrorType, shownFromHome(*failure, entry_.parent_path()),
                            causeOf(*failure)};
    }
    return std::nullopt;
}

std::optional<ServiceError> XdgLoginItem::unregisterItem() {
    std::error_code error;
    fs::remove(entry_, error);
    if (error) {
        return ServiceError{kErrorType,
                            "Could not remove " + homeRelative(entry_) + ": " + error.message(),
                            error.message()};
    }
    return std::nullopt;
}

}  // namespace clikora::platform::linux
