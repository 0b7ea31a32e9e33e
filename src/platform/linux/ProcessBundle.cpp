#include "platform/linux/ProcessBundle.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/linux/ProgramFiles.h"

namespace clikora::platform::linux {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path locateResources() {
    if (const char* dir = std::getenv("CLIKORA_RESOURCES_DIR"); dir && dir[0] != '\0') return dir;
    return ProgramFiles::current().resources;
}

std::optional<PropertyValue> toProperty(const json& j) {
    switch (j.type()) {
        case json::value_t::boolean:
            return PropertyValue(j.get<bool>());
        case json::value_t::number_integer:
            return PropertyValue(j.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            // Beyond the signed range the value would wrap to a negative one; keep its size.
            const auto u = j.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                return PropertyValue(static_cast<double>(u));
            }
            return PropertyValue(std::int64_t(u));
        }
        case json::value_t::number_float:
            return PropertyValue(j.get<double>());
        case json::value_t::string:
            return PropertyValue(j.get<std::string>());
        case json::value_t::array: {
            PropertyValue::Array array;
            for (const auto& element : j) {
                if (auto value = toProperty(element)) array.push_back(std::move(*value));
            }
            return PropertyValue(std::move(array));
        }
        case json::value_t::object: {
            PropertyValue::Dictionary dictionary;
            for (const auto& [key, element] : j.items()) {
                if (auto value = toProperty(element)) dictionary.emplace(key, std::move(*value));
            }
            return PropertyValue(std::move(dictionary));
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::map<std::string, PropertyValue, std::less<>> ProcessBundle::parseInfo(
    const std::string& text) {
    std::map<std::string, PropertyValue, std::less<>> info;
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return info;
    for (const auto& [key, element] : parsed.items()) {
        if (auto value = toProperty(element)) info.emplace(key, std::move(*value));
    }
    return info;
}

ProcessBundle::ProcessBundle() : ProcessBundle(locateResources()) {}

ProcessBundle::ProcessBundle(fs::path resourcesPath) : resources_(std::move(resourcesPath)) {
    std::ifstream in(resources_ / "Info.json", std::ios::binary);
    if (!in) return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    info_ = parseInfo(buffer.str());
}

std::optional<PropertyValue> ProcessBundle::infoValue(std::string_view key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> ProcessBundle::environmentValue(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string ProcessBundle::operatingSystemVersionString() const {
    std::string pretty;
    std::ifstream osRelease("/etc/os-release");
    for (std::string line; std::getline(osRelease, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            pretty = line.substr(12);
            if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"') {
                pretty = pretty.substr(1, pretty.size() - 2);
            }
            break;
        }
    }
    utsname names{};
    std::string kernel;
    if (::uname(&names) == 0) kernel = std::string(names.sysname) + " " + names.release;
    if (pretty.empty()) return kernel.empty() ? "Linux" : kernel;
    return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
}

OperatingSystemVersion ProcessBundle::operatingSystemVersion() const {
    utsname names{};
    if (::uname(&names) != 0) return {};
    return kernelReleaseVersion(names.release);
}

std::optional<std::string> ProcessBundle::accessGrantCommand() const {
    return ProgramFiles::current().grantAccessCommand();
}

OperatingSystemVersion ProcessBundle::kernelReleaseVersion(std::string_view release) {
    std::int64_t numbers[3] = {0, 0, 0};
    std::size_t at = 0;
    for (auto& number : numbers) {
        std::size_t digits = 0;
        // Six digits are more than any release has, and keep the number far from overflow.
        for (; at < release.size() && release[at] >= '0' && release[at] <= '9'; ++at) {
            if (++digits <= 6) number = number * 10 + (release[at] - '0');
        }
        if (digits == 0 || at >= release.size() || release[at] != '.') break;
        ++at;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

}  // namespace clikora::platform::linux
