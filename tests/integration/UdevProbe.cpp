#include "UdevProbe.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace clikora::test {

namespace {

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace

UdevProperties runUdevBuiltin(const std::string& builtin, const std::string& syspath) {
    const std::string command = "udevadm test-builtin " + shellQuoted(builtin) + " " +
                                shellQuoted(syspath) + " 2>/dev/null";
    UdevProperties properties;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return properties;
    std::string output;
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        const std::string key = line.substr(0, equals);
        if (key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) {
            continue;
        }
        properties[key] = line.substr(equals + 1);
    }
    return properties;
}

std::string hwdbLookupInRules(const std::string& rulesFile, const std::string& marker) {
    std::ifstream file(rulesFile);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Lines continued with a backslash are one rule.
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        joined += text[i];
    }
    std::istringstream lines(joined);
    std::string line;
    const std::string lookup = "IMPORT{builtin}=\"hwdb '";
    while (std::getline(lines, line)) {
        if (line.find(marker) == std::string::npos) continue;
        const auto start = line.find(lookup);
        if (start == std::string::npos) continue;
        const auto from = start + lookup.size();
        const auto end = line.find('\'', from);
        if (end == std::string::npos) continue;
        return line.substr(from, end - from);
    }
    return {};
}

std::string expandUdevPattern(const std::string& pattern, const UdevProperties& env,
                              const std::map<std::string, std::string>& attributes) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const auto expand = [&](const std::string& prefix,
                                const std::map<std::string, std::string>& values) {
            if (pattern.compare(i, prefix.size(), prefix) != 0) return false;
            const auto end = pattern.find('}', i + prefix.size());
            if (end == std::string::npos) return false;
            const auto it = values.find(pattern.substr(i + prefix.size(), end - i - prefix.size()));
            if (it != values.end()) out += it->second;
            i = end + 1;
            return true;
        };
        if (expand("$env{", env) || expand("$attr{", attributes)) continue;
        out += pattern[i++];
    }
    return out;
}

}  // namespace clikora::test
