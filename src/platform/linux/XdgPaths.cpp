#include "platform/linux/XdgPaths.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace clikora::platform::linux {

namespace {

fs::path absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? fs::path(value) : fs::path();
}

}  // namespace

fs::path configHome() {
    if (auto xdg = absoluteVariable("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return fs::path(home) / ".config";
    }
    return fs::current_path() / ".config";
}

fs::path runtimeDirectory() {
    return absoluteVariable("XDG_RUNTIME_DIR");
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
