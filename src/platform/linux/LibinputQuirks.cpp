#include "platform/linux/LibinputQuirks.h"

#include <fnmatch.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

namespace clikora::platform::linux {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<unsigned> number(std::string_view text) {
    text = trimmed(text);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool globMatches(const std::string& pattern, const std::string& text) {
    return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

// libinput's names for the buses.
std::string_view busName(std::uint16_t bus) {
    switch (bus) {
        case BUS_USB:
            return "usb";
        case BUS_BLUETOOTH:
            return "bluetooth";
        case BUS_I8042:
            return "ps2";
        case BUS_RMI:
            return "rmi";
        case BUS_I2C:
            return "i2c";
        case BUS_SPI:
            return "spi";
        default:
            return "";
    }
}

// A list of numbers separated by semicolons, one of which is `value`.
bool listHas(std::string_view list, unsigned value) {
    while (!list.empty()) {
        const auto end = list.find(';');
        if (number(list.substr(0, end)) == value) return true;
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// The EV_KEY codes of an AttrEventCodeDisable value: "EV_KEY:0x118;BTN_LEFT;EV_KEY:BTN_RIGHT".
std::vector<std::uint16_t> keyCodes(std::string_view value) {
    std::vector<std::uint16_t> codes;
    while (!value.empty()) {
        const auto end = value.find(';');
        const std::string entry(trimmed(value.substr(0, end)));
        std::optional<unsigned> code;
        if (const auto colon = entry.find(':'); colon != std::string::npos) {
            const std::string type = entry.substr(0, colon);
            const std::string what = entry.substr(colon + 1);
            if (libevdev_event_type_from_name(type.c_str()) == EV_KEY) {
                code = number(what);
                if (!code) {
                    const int named = libevdev_event_code_from_name(EV_KEY, what.c_str());
                    if (named >= 0) code = unsigned(named);
                }
            }
        } else if (entry.rfind("KEY_", 0) == 0 || entry.rfind("BTN_", 0) == 0) {
            const int named = libevdev_event_code_from_name(EV_KEY, entry.c_str());
            if (named >= 0) code = unsigned(named);
        }
        if (code && *code <= KEY_MAX) codes.push_back(static_cast<std::uint16_t>(*code));
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

}  // namespace

void LibinputQuirks::add(std::string_view text) {
    if (text.size() > kMaxFileSize) return;
    Section* section = nullptr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (sections_.size() == kMaxSections) return;
            section = &sections_.emplace_back();
            continue;
        }
        const auto equals = line.find('=');
        if (!section || equals == std::string_view::npos) continue;
        const std::string key(trimmed(line.substr(0, equals)));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (key.rfind("Match", 0) == 0) {
            section->matches.emplace_back(key, value);
        } else if (key == "AttrEventCodeDisable") {
            section->codeDisable = value;
            section->hasCodeDisable = true;
        }
    }
}

bool LibinputQuirks::matches(const Section& section, const QuirkDevice& device) {
    // A section with nothing to match is libinput's error, and matches nothing.
    if (section.matches.empty()) return false;
    for (const auto& [key, value] : section.matches) {
        bool ok = false;
        if (key == "MatchName") {
            ok = globMatches(value, device.name);
        } else if (key == "MatchBus") {
            ok = value == busName(device.bus);
        } else if (key == "MatchVendor") {
            ok = listHas(value, device.vendor);
        } else if (key == "MatchProduct") {
            ok = listHas(value, device.product);
        } else if (key == "MatchVersion") {
            ok = listHas(value, device.version);
        } else if (key == "MatchUdevType") {
            ok = value == "mouse";
        } else if (key == "MatchDMIModalias") {
            ok = !device.dmiModalias.empty() && globMatches(value, device.dmiModalias);
        }
        // Anything else (a device tree, a unique id) is not known of a mouse here.
        if (!ok) return false;
    }
    return true;
}

std::vector<std::uint16_t> LibinputQuirks::disabledKeys(const QuirkDevice& device) const {
    const Section* last = nullptr;
    for (const Section& section : sections_) {
        if (section.hasCodeDisable && matches(section, device)) last = &section;
    }
    return last ? keyCodes(last->codeDisable) : std::vector<std::uint16_t>{};
}

LibinputQuirks LibinputQuirks::loadSystem() {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it("/usr/share/libinput", error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".quirks") files.push_back(it->path());
        if (files.size() == kMaxFiles) break;
    }
    std::sort(files.begin(), files.end());
    files.emplace_back("/etc/libinput/local-overrides.quirks");
    LibinputQuirks quirks;
    for (const fs::path& file : files) {
        if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kMaxFileSize) {
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::string text(kMaxFileSize + 1, '\0');
        in.read(text.data(), std::streamsize(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        quirks.add(text);
    }
    return quirks;
}

}  // namespace clikora::platform::linux
