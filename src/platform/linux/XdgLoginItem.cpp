#include "platform/linux/XdgLoginItem.h"

#include <cstdlib>
#include <fstream>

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

std::string keyValue(const std::string& line, const std::string& key) {
    if (line.rfind(key + "=", 0) != 0) return {};
    return line.substr(key.size() + 1);
}

}  // namespace

fs::path XdgLoginItem::defaultAutostartFolder() {
    return configHome() / "autostart";
}

fs::path XdgLoginItem::currentExecutable() {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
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

LoginItem::Status XdgLoginItem::status() const {
    std::ifstream in(entry_);
    if (!in) return Status::notRegistered;
    for (std::string line; std::getline(in, line);) {
        if (keyValue(line, "Hidden") == "true" ||
            keyValue(line, "X-GNOME-Autostart-enabled") == "false") {
            return Status::notRegistered;
        }
    }
    return Status::enabled;
}

std::optional<ServiceError> XdgLoginItem::registerItem() {
    auto contents = desktopEntry(displayName_, executable_);
    if (!contents) {
        return ServiceError{kErrorType,
                            "The program's path cannot be written into an autostart entry."};
    }
    if (auto failure = writeFileAtomically(entry_, *contents, 0644)) {
        return ServiceError{kErrorType, *failure};
    }
    return std::nullopt;
}

std::optional<ServiceError> XdgLoginItem::unregisterItem() {
    std::error_code error;
    fs::remove(entry_, error);
    if (error) {
        return ServiceError{kErrorType,
                            "Could not remove " + entry_.string() + ": " + error.message()};
    }
    return std::nullopt;
}

}  // namespace clikora::platform::linux
