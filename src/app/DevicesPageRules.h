#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/MouseDevice.h"

namespace clikora {

// The rules of the devices page, kept apart from its widgets. Pure functions of their inputs.
namespace devicespage {

// The mouse the page shows: the stored choice while it is connected and managed, else the first
// managed mouse. Never writes the stored choice.
std::optional<MouseDevice> selectedDevice(const std::vector<MouseDevice>& managed,
                                          const std::optional<std::string>& storedID);

enum class StatusColor { green, secondary, orange };
struct ConnectionStatus {
    StatusColor color;
    std::string_view text;
    bool showsReadings;
};
ConnectionStatus connectionStatus(std::optional<bool> isConnected);

std::string_view batteryIcon(std::int64_t percent);
// Red at 20 % and below; a missing percent counts as full.
bool batteryIsLow(std::optional<std::int64_t> percent);
std::string batteryText(std::optional<std::int64_t> percent);

std::optional<std::string> dpiRangeText(const MouseDevice& device);
std::vector<std::int64_t> dpiPresetOptions(const MouseDevice& device);

// The non-numeric picker entries carry these values.
inline constexpr std::int64_t unsetDPISelection = std::numeric_limits<std::int64_t>::min() + 1;
inline constexpr std::int64_t customDPISelection = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t unsetPollingRateSelection = std::numeric_limits<std::int64_t>::min();

// One entry of a pop-up picker; a separator has no title.
struct PickerEntry {
    std::string title;
    std::int64_t value = 0;
    bool separator = false;
    bool operator==(const PickerEntry&) const = default;
};
struct Picker {
    std::vector<PickerEntry> entries;
    std::int64_t selection = 0;
};
enum class DPIRow { hidden, picker, text };
DPIRow dpiRow(const MouseDevice& device);
Picker dpiPicker(const MouseDevice& device);
Picker pollingRatePicker(std::optional<std::int64_t> reportedHz,
                         const std::vector<std::int64_t>& options);
// The value texts of rows that show no picker.
std::string dpiText(const MouseDevice& device);
std::string pollingRateText(const MouseDevice& device);
std::string buttonsText(const MouseDevice& device);

// The Custom DPI sheet's checks; `device` is none once the mouse left the list.
struct CustomDPICheck {
    std::optional<std::int64_t> value;
    std::string rangeDescription;
    bool valid = false;
    std::string validationMessage;
    // Shown under the field: only for a non-empty, invalid text.
    bool showsMessage = false;
};
std::optional<std::int64_t> parseWholeNumber(std::string_view text);
CustomDPICheck checkCustomDPI(const std::optional<MouseDevice>& device, std::string_view draft);

std::string menuBarInfoSummary(const std::vector<bool>& visibleInFieldOrder);
std::string lightingSummaryText(const std::vector<MouseLightingZone>& zones);

// One row of the technical details.
struct InfoRow {
    std::string_view title;
    std::string value;
    bool monospaced = false;
};
std::vector<InfoRow> technicalDetails(const MouseDevice& device);

// A row of the Add mouse sheet.
struct AddSheetRow {
    bool selectable;
    std::string_view label;
    std::string_view symbol;
};
AddSheetRow addSheetRow(const MouseDevice& device, bool managed);
// The maker the mouse reports, else the maker whose vendor number it carries among those whose
// protocols this program speaks; the Add sheet's rows and the technical details show the same.
std::optional<std::string> knownMaker(const MouseDevice& device);
// The second line of a row: the known maker, else "Unknown manufacturer".
std::string makerText(const MouseDevice& device);

// Nearest integer, halves away from zero.
std::int64_t roundedPercent(double value);

// The editing state of one lighting zone, seeded from the zone and re-seeded when it changes.
// Every commit yields the complete zone to hand over, or none when nothing is to be sent.
class LightingZoneEditorModel {
public:
    explicit LightingZoneEditorModel(MouseLightingZone zone);

    const MouseLightingZone& zone() const { return zone_; }
    MouseLightingEffect effect() const { return effect_; }
    MouseLightingColor color() const { return color_; }
    double intensity() const { return intensity_; }
    std::int64_t durationMs() const { return durationMs_; }
    bool showsColorWell() const { return zone_.supportsColor && usesColor(effect_); }

    std::optional<MouseLightingZone> chooseEffect(MouseLightingEffect effect);
    std::optional<MouseLightingZone> chooseColor(MouseLightingColor color);
    // While dragging: the state follows, nothing is sent.
    void dragIntensity(double value) { intensity_ = value; }
    MouseLightingZone endIntensity(double value);
    std::optional<MouseLightingZone> chooseDuration(std::int64_t durationMs);
    // A new zone from the owner; only fields that differ are replaced.
    void reseed(const MouseLightingZone& zone);

private:
    MouseLightingZone commit() const;

    MouseLightingZone zone_;
    MouseLightingEffect effect_;
    MouseLightingColor color_;
    double intensity_;
    std::int64_t durationMs_;
};

struct SpeedEntry {
    std::string_view title;
    std::int64_t durationMs;
};
inline constexpr SpeedEntry speedEntries[] = {
    {"Fast", 1000}, {"Medium", 2000}, {"Slow", 4000}, {"Very slow", 8000}};

// Colour components in 0...1 to bytes: clamped, rounded halves away from zero.
MouseLightingColor lightingColor(double red, double green, double blue);

}  // namespace devicespage
}  // namespace clikora
