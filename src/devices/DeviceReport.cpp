#include "devices/DeviceReport.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "devices/MouseDeviceManager.h"
#include "drivers/MouseDeviceDriver.h"
#include "support/DisplayText.h"
#include "support/Numeric.h"
#include "support/Text.h"

namespace clikora {

namespace {

using platform::PropertyValue;

constexpr std::size_t kShownDataBytes = 64;
constexpr std::size_t kShownArrayElements = 32;
// Registry values come from the device's driver in the kernel; nesting deeper than this is
// shown as an elided container rather than walked.
constexpr std::size_t kShownNesting = 32;
// The most a HID report descriptor can hold; anything beyond is not a descriptor.
constexpr std::size_t kShownDescriptorBytes = 4096;
constexpr std::size_t kDescriptorRow = 16;
constexpr std::string_view kEllipsis = "\u2026";

std::string hex(std::optional<std::int64_t> value) {
    if (!value) return "unknown";
    char text[24];
    std::snprintf(text, sizeof text, "0x%04llX", static_cast<unsigned long long>(*value));
    return text;
}

void appendByte(std::string& out, std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

void appendScalar(std::string& out, const PropertyValue& value) {
    if (const auto* data = value.asData()) {
        out += '<';
        const auto shown = std::min(data->size(), kShownDataBytes);
        for (std::size_t i = 0; i < shown; ++i) appendByte(out, (*data)[i]);
        if (data->size() > kShownDataBytes) out += kEllipsis;
        out += '>';
    } else if (const auto* text = value.asString()) {
        out += '"';
        out += displayText(*text);
        out += '"';
    } else if (const auto* flag = value.asBool()) {
        out += *flag ? "true" : "false";
    } else if (const auto* integer = value.asInteger()) {
        char text[48];
        std::snprintf(text, sizeof text, "%lld (0x%llX)", static_cast<long long>(*integer),
                      static_cast<unsigned long long>(*integer));
        out += text;
    } else if (const auto* number = value.asDouble()) {
        out += formatDouble(*number);
    }
}

// One open container of the walk: where it stands and how many entries it has written.
struct OpenContainer {
    const PropertyValue::Array* array = nullptr;
    const PropertyValue::Dictionary* dictionary = nullptr;
    std::size_t index = 0;
    PropertyValue::Dictionary::const_iterator next;
    std::size_t written = 0;
};

std::string_view writePolicyName(MouseDriverWritePolicy policy) {
    return policy == MouseDriverWritePolicy::runtimeCapabilities ? "runtime_capabilities"
                                                                 : "verified_round_trip";
}

std::string verificationText(MouseDriverSetting setting, const DeviceReportSources& sources) {
    const auto* driver = sources.driver.get();
    if (!driver) return "no driver";
    if (driver->writePolicy() == MouseDriverWritePolicy::runtimeCapabilities) {
        return MouseDeviceManager::driverSupports(setting, *driver) ? "runtime capability"
                                                                    : "not supported";
    }
    if (const auto result = sources.verificationResults.find(setting);
        result != sources.verificationResults.end()) {
        return result->second ? "confirmed" : "rejected";
    }
    if (!MouseDeviceManager::driverSupports(setting, *driver)) return "not supported";
    const auto attempts = sources.verificationAttempts.find(setting);
    return "pending (" +
           std::to_string(attempts == sources.verificationAttempts.end() ? 0 : attempts->second) +
           " attempts)";
}

std::string orNumber(std::optional<std::int64_t> value, std::string_view unit) {
    return value ? std::to_string(*value) + std::string(unit) : "not reported";
}

std::string joined(const std::vector<std::int64_t>& numbers) {
    std::string text;
    for (const auto number : numbers) {
        if (!text.empty()) text += ", ";
        text += std::to_string(number);
    }
    return text;
}

void appendHead(std::vector<std::string>& lines, const DeviceReportSources& sources) {
    const auto& device = sources.device;
    const auto* driver = sources.driver.get();
    const auto* appVersion = sources.appVersion ? sources.appVersion->asString() : nullptr;
    const auto& system = sources.systemVersion;
    const auto& options = device.dpiOptions;
    const auto [smallest, largest] = std::minmax_element(options.begin(), options.end());

    lines.push_back("Clikora device report");
    lines.push_back("App version: " + (appVersion ? *appVersion : "unknown"));
    lines.push_back(sources.systemName + ": " + std::to_string(system.majorVersion) + "." +
                    std::to_string(system.minorVersion) + "." +
                    std::to_string(system.patchVersion));
    lines.emplace_back();
    lines.push_back("Product: " + displayText(device.productName));
    lines.push_back("Model name: " + displayText(device.modelName.value_or("unknown")));
    lines.push_back("Manufacturer: " + displayText(device.manufacturer.value_or("unknown")));
    lines.push_back("Hardware ID: " + device.hardwareID());
    lines.push_back("Version: " + device.versionText().value_or("unknown"));
    lines.push_back("Transport: " + displayText(device.rawTransport.value_or("unknown")));
    lines.push_back("Connection: " + std::string(rawValue(device.connectionType)));
    lines.push_back("Primary usage: " + hex(device.primaryUsagePage) + ":" +
                    hex(device.primaryUsage));
    lines.push_back("Report sizes: input " + std::to_string(device.maxInputReportSize.value_or(0)) +
                    ", output " + std::to_string(device.maxOutputReportSize.value_or(0)) +
                    ", feature " + std::to_string(device.maxFeatureReportSize.value_or(0)));
    lines.push_back("Buttons: " + std::to_string(device.buttonCount));
    lines.emplace_back();
    lines.push_back("Driver: " + (driver ? driver->driverID() : "none"));
    lines.push_back("Write policy: " +
                    std::string(driver ? writePolicyName(driver->writePolicy()) : "none"));
    lines.push_back("Catalog quirk: " + device.catalogID.value_or("none"));
    lines.push_back("Support level: " + device.supportText());
    lines.push_back("Battery: " + orNumber(device.batteryPercent, "%") + " (source " +
                    sources.batterySource.value_or("none") + ")");
    lines.push_back("DPI: " + orNumber(device.dpi, "") + " (source " +
                    sources.dpiSource.value_or("none") + ")");
    lines.push_back("DPI options: " + std::to_string(options.size()) + " values, " +
                    std::to_string(options.empty() ? 0 : *smallest) + " to " +
                    std::to_string(options.empty() ? 0 : *largest));
    lines.push_back("Polling rate: " + orNumber(device.pollingRateHz, " Hz"));
    lines.push_back("Polling options: " + (driver ? joined(driver->pollingRateOptions()) : ""));
    lines.push_back("Lighting zones: " + std::to_string(device.lightingZones.size()));
    lines.push_back("DPI write: " + verificationText(MouseDriverSetting::dpi, sources));
    lines.push_back("Polling write: " + verificationText(MouseDriverSetting::pollingRate, sources));
    lines.emplace_back();
}

void appendHidProperties(std::vector<std::string>& lines, const DeviceReportSources& sources) {
    if (!sources.hidProperties) return;
    lines.push_back("HID properties:");
    // The dictionary is ordered by the keys' bytes, which for UTF-8 is code-point order.
    for (const auto& [key, value] : *sources.hidProperties) {
        if (isPrivateReportKey(key) || key == "ReportDescriptor" || key == "Elements") continue;
        lines.push_back("  " + displayText(key) + " = " + reportValue(value));
    }
    lines.emplace_back();
}

void appendReportDescriptor(std::vector<std::string>& lines, const DeviceReportSources& sources) {
    const auto* bytes = sources.reportDescriptor ? sources.reportDescriptor->asData() : nullptr;
    if (!bytes) return;
    lines.push_back("Report descriptor (" + std::to_string(bytes->size()) + " bytes):");
    const auto shown = std::min(bytes->size(), kShownDescriptorBytes);
    for (std::size_t start = 0; start < shown; start += kDescriptorRow) {
        std::string row = " ";
        for (std::size_t i = start; i < std::min(start + kDescriptorRow, shown); ++i) {
            row += ' ';
            appendByte(row, (*bytes)[i]);
        }
        lines.push_back(std::move(row));
    }
    if (bytes->size() > shown) lines.push_back("  " + std::string(kEllipsis));
    lines.emplace_back();
}

void appendProtocolLogs(std::vector<std::string>& lines, const DeviceReportSources& sources) {
    std::vector<std::pair<std::string, std::shared_ptr<ProbeLog>>> logs;
    std::set<const ProbeLog*> taken;
    const auto take = [&](const MouseDeviceDriver& driver) {
        auto log = driver.probeLog();
        if (log && taken.insert(log.get()).second) logs.emplace_back(driver.driverID(), log);
    };
    if (sources.driver) take(*sources.driver);
    if (sources.device.locationID) {
        for (const auto& driver : sources.protocolDrivers) {
            if (driver) take(*driver);
        }
    }
    if (logs.empty()) {
        lines.push_back("Protocol log: none");
        return;
    }
    for (const auto& [name, log] : logs) {
        lines.push_back("Protocol log (" + name + "):");
        auto text = log->formatted();
        lines.push_back(text.empty() ? "  empty" : std::move(text));
        lines.emplace_back();
    }
}

}  // namespace

bool isPrivateReportKey(std::string_view key) {
    const auto lowered = asciiLowercased(key);
    for (const std::string_view word :
         {"serial", "locationid", "uniqueid", "address", "username"}) {
        if (lowered.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string reportValue(const PropertyValue& root) {
    // Walked with a stack of its own: the value's nesting comes from outside.
    std::string out;
    std::vector<OpenContainer> open;
    const auto begin = [&](const PropertyValue& value) {
        if (const auto* dictionary = value.asDictionary()) {
            if (open.size() == kShownNesting) {
                out += "{" + std::string(kEllipsis) + "}";
                return;
            }
            out += '{';
            open.push_back({nullptr, dictionary, 0, dictionary->begin(), 0});
        } else if (const auto* array = value.asArray()) {
            if (open.size() == kShownNesting) {
                out += "[" + std::string(kEllipsis) + "]";
                return;
            }
            out += '[';
            open.push_back({array, nullptr, 0, {}, 0});
        } else {
            appendScalar(out, value);
        }
    };
    begin(root);
    while (!open.empty()) {
        auto& top = open.back();
        const PropertyValue* child = nullptr;
        if (top.dictionary) {
            while (top.next != top.dictionary->end() && isPrivateReportKey(top.next->first)) {
                ++top.next;
            }
            if (top.next == top.dictionary->end()) {
                out += '}';
                open.pop_back();
                continue;
            }
            if (top.written++ > 0) out += ", ";
            out += displayText(top.next->first);
            out += ": ";
            child = &top.next->second;
            ++top.next;
        } else {
            const auto& array = *top.array;
            if (top.index == array.size() || top.index == kShownArrayElements) {
                if (array.size() > kShownArrayElements) out += ", " + std::string(kEllipsis);
                out += ']';
                open.pop_back();
                continue;
            }
            if (top.index > 0) out += ", ";
            child = &array[top.index++];
        }
        // May open a container and so move `top`; it is not used again in this round.
        begin(*child);
    }
    return out;
}

std::string deviceReportText(const DeviceReportSources& sources) {
    std::vector<std::string> lines;
    appendHead(lines, sources);
    appendHidProperties(lines, sources);
    appendReportDescriptor(lines, sources);
    appendProtocolLogs(lines, sources);
    std::string text;
    for (const auto& line : lines) {
        if (&line != &lines.front()) text += '\n';
        text += line;
    }
    return text;
}

std::optional<std::string> MouseDeviceManager::deviceReport(const std::string& deviceID,
                                                            const platform::Bundle& bundle) const {
    const auto* device = listedDevice(deviceID);
    if (!device) return std::nullopt;
    const auto hid = hidDevicesByID_.find(deviceID);
    if (hid == hidDevicesByID_.end() || !hid->second) return std::nullopt;

    DeviceReportSources sources;
    sources.systemName = bundle.operatingSystemName();
    sources.systemVersion = bundle.operatingSystemVersion();
    sources.appVersion = bundle.infoValue("CFBundleShortVersionString");
    sources.device = *device;
    sources.driver = driverFor(deviceID);
    if (const auto metric = metricSources_.find(deviceID); metric != metricSources_.end()) {
        sources.batterySource = metric->second.battery;
        sources.dpiSource = metric->second.dpi;
    }
    if (const auto state = writeVerifications_.find(deviceID); state != writeVerifications_.end()) {
        sources.verificationResults = state->second.results;
        sources.verificationAttempts = state->second.attempts;
    }
    sources.hidProperties = hid->second->registryProperties();
    sources.reportDescriptor = hid->second->property("ReportDescriptor");
    if (device->locationID) {
        if (const auto drivers = protocolDriversByLocation_.find(*device->locationID);
            drivers != protocolDriversByLocation_.end()) {
            sources.protocolDrivers = drivers->second;
        }
    }
    return deviceReportText(sources);
}

}  // namespace clikora
