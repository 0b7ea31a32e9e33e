#include "app/DevicesPageRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "devices/MenuBarDeviceInfoField.h"
#include "support/Algorithms.h"
#include "support/Text.h"

namespace clikora::devicespage {

namespace {

constexpr std::string_view notReported = "Not reported";

std::string withSuffix(std::int64_t value, std::string_view suffix) {
    return std::to_string(value) + std::string(suffix);
}

}  // namespace

std::optional<MouseDevice> selectedDevice(const std::vector<MouseDevice>& managed,
                                          const std::optional<std::string>& storedID) {
    if (storedID) {
        for (const MouseDevice& device : managed) {
            if (device.id == *storedID) return device;
        }
    }
    if (managed.empty()) return std::nullopt;
    return managed.front();
}

ConnectionStatus connectionStatus(std::optional<bool> isConnected) {
    if (!isConnected) return {StatusColor::orange, "Checking\u2026", true};
    if (*isConnected) return {StatusColor::green, "Connected", true};
    return {StatusColor::secondary, "Disconnected", false};
}

std::string_view batteryIcon(std::int64_t percent) {
    if (percent >= 76 && percent <= 100) return "battery.100";
    if (percent >= 51 && percent <= 75) return "battery.75";
    if (percent >= 26 && percent <= 50) return "battery.50";
    if (percent >= 1 && percent <= 25) return "battery.25";
    return "battery.0";
}

bool batteryIsLow(std::optional<std::int64_t> percent) {
    return percent.value_or(100) <= 20;
}

std::string batteryText(std::optional<std::int64_t> percent) {
    return percent ? withSuffix(*percent, "%") : std::string(notReported);
}

std::optional<std::string> dpiRangeText(const MouseDevice& device) {
    if (device.dpiOptions.empty()) return std::nullopt;
    const auto [low, high] =
        std::minmax_element(device.dpiOptions.begin(), device.dpiOptions.end());
    return std::to_string(*low) + "\u2013" + std::to_string(*high) + " DPI";
}

std::vector<std::int64_t> dpiPresetOptions(const MouseDevice& device) {
    if (device.dpiOptions.size() <= 20) return device.dpiOptions;
    std::vector<std::int64_t> presets;
    for (const std::int64_t preset : {400, 800, 1600, 3200}) {
        if (contains(device.dpiOptions, preset)) presets.push_back(preset);
    }
    if (device.dpi && contains(device.dpiOptions, *device.dpi) && !contains(presets, *device.dpi)) {
        presets.push_back(*device.dpi);
    }
    std::sort(presets.begin(), presets.end());
    return presets;
}

DPIRow dpiRow(const MouseDevice& device) {
    if (!device.dpi && !device.canChangeDPI) return DPIRow::hidden;
    return device.canChangeDPI && !device.dpiOptions.empty() ? DPIRow::picker : DPIRow::text;
}

Picker dpiPicker(const MouseDevice& device) {
    Picker picker;
    const bool reportedIsOption = device.dpi && contains(device.dpiOptions, *device.dpi);
    if (!reportedIsOption) {
        picker.entries.push_back({"Set DPI\u2026", unsetDPISelection});
        picker.entries.push_back({{}, 0, true});
    }
    for (const std::int64_t value : dpiPresetOptions(device)) {
        picker.entries.push_back({withSuffix(value, " DPI"), value});
    }
    picker.entries.push_back({{}, 0, true});
    picker.entries.push_back({"Custom\u2026", customDPISelection});
    picker.selection = reportedIsOption ? *device.dpi : unsetDPISelection;
    return picker;
}

Picker pollingRatePicker(std::optional<std::int64_t> reportedHz,
                         const std::vector<std::int64_t>& options) {
    Picker picker;
    if (!reportedHz) {
        picker.entries.push_back({"Set rate\u2026", unsetPollingRateSelection});
        picker.entries.push_back({{}, 0, true});
    }
    for (const std::int64_t value : options) {
        picker.entries.push_back({withSuffix(value, " Hz"), value});
    }
    picker.selection = reportedHz.value_or(unsetPollingRateSelection);
    return picker;
}

std::string dpiText(const MouseDevice& device) {
    return device.dpi ? std::to_string(*device.dpi) : std::string(notReported);
}

std::string pollingRateText(const MouseDevice& device) {
    return device.pollingRateHz ? withSuffix(*device.pollingRateHz, " Hz")
                                : std::string(notReported);
}

std::string buttonsText(const MouseDevice& device) {
    return device.buttonCount > 0 ? std::to_string(device.buttonCount) : std::string(notReported);
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
    const std::string number = trimmed(text);
    std::string_view digits = number;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parsed with its sign, so that the smallest 64-bit value still fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) {
        return std::nullopt;
    }
    return value;
}

namespace {

// A mouse with this many values or fewer, not evenly spaced, has them named rather than ranged.
constexpr std::size_t kNamedDPIValues = 8;

// The options in order, once each.
std::vector<std::int64_t> distinctSorted(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// The one distance between neighbours when there are three values or more and all are the same
// distance apart; none otherwise.
std::optional<std::int64_t> evenStep(const std::vector<std::int64_t>& sorted) {
    if (sorted.size() < 3) return std::nullopt;
    const std::int64_t step = sorted[1] - sorted[0];
    for (std::size_t i = 2; i < sorted.size(); ++i) {
        if (sorted[i] - sorted[i - 1] != step) return std::nullopt;
    }
    return step;
}

// "400, 800, 1600 or 3200"
std::string namedValues(const std::vector<std::int64_t>& sorted) {
    std::string text;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) text += i + 1 == sorted.size() ? " or " : ", ";
        text += std::to_string(sorted[i]);
    }
    return text;
}

// Why a value within the range is not taken, by how the mouse's values are laid out.
std::string inRangeMessage(const std::vector<std::int64_t>& sorted, std::int64_t value) {
    if (const auto step = evenStep(sorted)) {
        std::string text = "This mouse accepts DPI in steps of " + std::to_string(*step);
        if (sorted.front() % *step != 0) text += " from " + std::to_string(sorted.front());
        return text + ".";
    }
    const auto above = std::upper_bound(sorted.begin(), sorted.end(), value);
    return "The nearest values this mouse accepts are " + std::to_string(*(above - 1)) + " and " +
           std::to_string(*above) + " DPI.";
}

}  // namespace

CustomDPICheck checkCustomDPI(const std::optional<MouseDevice>& device, std::string_view draft) {
    CustomDPICheck check;
    check.value = parseWholeNumber(draft);
    const std::vector<std::int64_t> options =
        device ? distinctSorted(device->dpiOptions) : std::vector<std::int64_t>();
    // A few values that no step joins are named; a ladder or a long list is given as a range.
    const bool named = !options.empty() && !evenStep(options) && options.size() <= kNamedDPIValues;
    if (options.empty()) {
        check.rangeDescription = "Enter a DPI value supported by your mouse.";
    } else if (named) {
        check.rangeDescription = "This mouse accepts " + namedValues(options) + " DPI.";
    } else {
        check.rangeDescription = "Enter a value from " + std::to_string(options.front()) + " to " +
                                 std::to_string(options.back()) + " DPI.";
    }
    if (options.empty() || !check.value) {
        check.validationMessage = "Enter a whole number.";
    } else if (contains(options, *check.value)) {
        check.valid = true;
    } else if (named || *check.value < options.front() || *check.value > options.back()) {
        check.validationMessage = check.rangeDescription;
    } else {
        check.validationMessage = inRangeMessage(options, *check.value);
    }
    check.showsMessage = !draft.empty() && !check.valid;
    return check;
}

std::string menuBarInfoSummary(const std::vector<bool>& visibleInFieldOrder) {
    const auto fields = allCases<MenuBarDeviceInfoField>();
    std::string summary;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fields.size() && i < visibleInFieldOrder.size(); ++i) {
        if (!visibleInFieldOrder[i]) continue;
        if (kept++ > 0) summary += ", ";
        summary += title(fields[i]);
    }
    if (kept == 0) return "None";
    if (kept == fields.size()) return "All";
    return summary;
}

std::string lightingSummaryText(const std::vector<MouseLightingZone>& zones) {
    if (zones.empty()) return "None";
    const MouseLightingEffect first = zones.front().effect;
    const bool same = std::all_of(zones.begin(), zones.end(), [first](const MouseLightingZone& z) {
        return z.effect == first;
    });
    if (same) return std::string(title(first));
    return withSuffix(std::int64_t(zones.size()), " zones");
}

std::vector<InfoRow> technicalDetails(const MouseDevice& device) {
    const auto orNotReported = [](const std::optional<std::string>& value) {
        return value.value_or(std::string(notReported));
    };
    return {
        {"Driver", device.driverID.value_or("Generic macOS HID"), device.driverID.has_value()},
        {"Support", device.supportText()},
        {"Connection", std::string(title(device.connectionType))},
        {"System name", device.productName},
        {"Manufacturer", orNotReported(knownMaker(device))},
        {"Vendor / Product ID", device.hardwareID(), true},
        {"Device version", orNotReported(device.versionText()), device.versionText().has_value()},
        {"Serial number", orNotReported(device.serialNumber), device.serialNumber.has_value()},
        {"Location", orNotReported(device.locationText()), device.locationText().has_value()},
        {"HID transport", orNotReported(device.rawTransport)},
        {"Input report size", device.maxInputReportSize
                                  ? withSuffix(*device.maxInputReportSize, " bytes")
                                  : std::string(notReported)},
    };
}

AddSheetRow addSheetRow(const MouseDevice& device, bool managed) {
    const bool selectable = !managed && device.isConnected != false;
    if (selectable) {
        return {true, title(device.connectionType), iconName(device.connectionType)};
    }
    if (device.isConnected == false) return {false, "Disconnected", "xmark.circle"};
    if (device.isConnected) return {false, "Added", "checkmark.circle.fill"};
    return {false, "Checking\u2026", "ellipsis.circle"};
}

std::optional<std::string> knownMaker(const MouseDevice& device) {
    if (device.manufacturer) return device.manufacturer;
    // The USB vendor numbers of the makers whose protocols the catalog speaks for.
    static constexpr std::pair<std::int64_t, std::string_view> makers[] = {
        {0x046D, "Logitech"}, {0x1532, "Razer"}, {0x1038, "SteelSeries"}};
    for (const auto& [vendor, maker] : makers) {
        if (device.vendorID == vendor) return std::string(maker);
    }
    return std::nullopt;
}

std::string makerText(const MouseDevice& device) {
    return knownMaker(device).value_or("Unknown manufacturer");
}

std::int64_t roundedPercent(double value) {
    return std::int64_t(std::llround(value));
}

MouseLightingColor lightingColor(double red, double green, double blue) {
    const auto byte = [](double component) {
        return std::uint8_t(std::llround(std::clamp(component, 0.0, 1.0) * 255.0));
    };
    return {byte(red), byte(green), byte(blue)};
}

LightingZoneEditorModel::LightingZoneEditorModel(MouseLightingZone zone)
    : zone_(std::move(zone)),
      effect_(zone_.effect),
      color_(zone_.color),
      intensity_(double(zone_.intensityPercent)),
      durationMs_(zone_.durationMs) {}

MouseLightingZone LightingZoneEditorModel::commit() const {
    MouseLightingZone zone = zone_;
    zone.effect = effect_;
    zone.color = color_;
    zone.intensityPercent = roundedPercent(intensity_);
    zone.durationMs = durationMs_;
    return zone;
}

std::optional<MouseLightingZone> LightingZoneEditorModel::chooseEffect(MouseLightingEffect effect) {
    const bool changed = effect != effect_;
    effect_ = effect;
    if (!changed || effect == zone_.effect) return std::nullopt;
    return commit();
}

std::optional<MouseLightingZone> LightingZoneEditorModel::chooseColor(MouseLightingColor color) {
    const bool changed = !(color == color_);
    color_ = color;
    if (!changed || color == zone_.color) return std::nullopt;
    return commit();
}

MouseLightingZone LightingZoneEditorModel::endIntensity(double value) {
    intensity_ = value;
    return commit();
}

std::optional<MouseLightingZone> LightingZoneEditorModel::chooseDuration(std::int64_t durationMs) {
    const bool changed = durationMs != durationMs_;
    durationMs_ = durationMs;
    if (!changed || durationMs == zone_.durationMs) return std::nullopt;
    return commit();
}

void LightingZoneEditorModel::reseed(const MouseLightingZone& zone) {
    if (zone == zone_) return;
    zone_ = zone;
    if (effect_ != zone.effect) effect_ = zone.effect;
    if (!(color_ == zone.color)) color_ = zone.color;
    if (roundedPercent(intensity_) != zone.intensityPercent) {
        intensity_ = double(zone.intensityPercent);
    }
    if (durationMs_ != zone.durationMs) durationMs_ = zone.durationMs;
}

}  // namespace clikora::devicespage
