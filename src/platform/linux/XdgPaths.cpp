#include "platform/linux/XdgPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace clikora::platform::linux {

namespace {

fs::path absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? fs::path(value) : fs::path();
}

// A start without HOME (a service, `env -i`) must find the same settings and the same running
// program as the user's sessions, not a folder that depends on where it was started.
fs::path accountHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/') {
        return {};
    }
    return found->pw_dir;
}

}  // namespace

fs::path configHome() {
    if (auto xdg = absoluteVariable("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return fs::path(home) / ".config";
    }
    if (auto home = accountHome(); !home.empty()) return home / ".config";
    return fs::current_path() / ".config";
}

fs::path runtimeDirectory() {
    return absoluteVariable("XDG_RUNTIME_DIR");
}

std::string userAbstractName(const std::string& label, const fs::path& path) {
    // FNV-1a: the same on every build, so that two builds of the program find each other.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : path.lexically_normal().string()) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return label + "/" + std::to_string(::geteuid()) + "/" + hex;
}

std::string homeRelative(const fs::path& path) {
    const fs::path home = absoluteVariable("HOME").lexically_normal();
    const std::string text = path.string();
    if (home.empty() || home == "/") return text;
    const fs::path relative = path.lexically_normal().lexically_relative(home);
    if (relative.empty() || *relative.begin() == "..") return text;
    return relative == "." ? std::string("~") : "~/" + relative.string();
}

}  // namespace clikora::platform::linux
