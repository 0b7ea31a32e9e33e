#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HidDevice.h"
#include "support/RawEnum.h"

namespace clikora {

// Which fields of a reading to ask for.
class MouseDriverMetricFields {
public:
    static const MouseDriverMetricFields connection;
    static const MouseDriverMetricFields battery;
    static const MouseDriverMetricFields dpi;
    static const MouseDriverMetricFields pollingRate;
    static const MouseDriverMetricFields name;
    static const MouseDriverMetricFields capabilities;
    static const MouseDriverMetricFields lighting;
    static const MouseDriverMetricFields all;

    constexpr MouseDriverMetricFields() = default;
    constexpr explicit MouseDriverMetricFields(std::uint8_t raw) : raw_(raw) {}
    MouseDriverMetricFields(std::initializer_list<MouseDriverMetricFields> members);

    constexpr std::uint8_t rawValue() const { return raw_; }
    constexpr bool isEmpty() const { return raw_ == 0; }
    constexpr bool contains(MouseDriverMetricFields other) const {
        return (raw_ & other.raw_) == other.raw_;
    }
    constexpr MouseDriverMetricFields unionWith(MouseDriverMetricFields o) const {
        return MouseDriverMetricFields(std::uint8_t(raw_ | o.raw_));
    }
    constexpr MouseDriverMetricFields intersection(MouseDriverMetricFields o) const {
        return MouseDriverMetricFields(std::uint8_t(raw_ & o.raw_));
    }
    constexpr MouseDriverMetricFields symmetricDifference(MouseDriverMetricFields o) const {
        return MouseDriverMetricFields(std::uint8_t(raw_ ^ o.raw_));
    }
    constexpr MouseDriverMetricFields subtracting(MouseDriverMetricFields o) const {
        return MouseDriverMetricFields(std::uint8_t(raw_ & ~o.raw_));
    }
    void insert(MouseDriverMetricFields o) { raw_ = std::uint8_t(raw_ | o.raw_); }
    void remove(MouseDriverMetricFields o) { raw_ = std::uint8_t(raw_ & ~o.raw_); }
    constexpr bool isSubset(MouseDriverMetricFields o) const { return o.contains(*this); }
    constexpr bool isSuperset(MouseDriverMetricFields o) const { return contains(o); }
    constexpr bool isDisjoint(MouseDriverMetricFields o) const { return (raw_ & o.raw_) == 0; }
    constexpr bool operator==(const MouseDriverMetricFields&) const = default;

private:
    std::uint8_t raw_ = 0;
};

enum class MouseDriverSetting { dpi, pollingRate };
constexpr auto rawTable(MouseDriverSetting) {
    return RawTable<MouseDriverSetting, 2>{{
        {MouseDriverSetting::dpi, "dpi"},
        {MouseDriverSetting::pollingRate, "polling_rate"},
    }};
}

enum class MouseDriverVerificationResult { confirmed, rejected, unavailable };

enum class MouseDriverWritePolicy { verifiedRoundTrip, runtimeCapabilities };

enum class MouseDriverAttachment { logicalDevice, protocolInterface };

// What a protocol-interface driver is offered when a mouse looks for a driver.
struct MouseDeviceTarget {
    platform::HidDeviceRef device;
    std::string identifier;
    std::optional<std::int64_t> vendorID;
    std::optional<std::int64_t> productID;
    std::string productName;
    std::optional<std::int64_t> locationID;
};

// The catalog's overrides for one driver.
struct MouseDriverConfiguration {
    std::optional<std::vector<std::int64_t>> pollingRateOptions;
    std::optional<std::uint8_t> transactionID;
    std::optional<std::int64_t> protocolVersion;
    std::optional<std::vector<std::int64_t>> dpiOptions;
    std::optional<std::int64_t> dpiStep;
    std::set<std::uint16_t> featureBlacklist;

    static const MouseDriverConfiguration empty;

    // The receiver's values where it has them, the other's elsewhere; blacklists united.
    MouseDriverConfiguration overlaying(const MouseDriverConfiguration& other) const;
    bool operator==(const MouseDriverConfiguration&) const = default;
};

struct MouseLightingColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const MouseLightingColor&) const = default;
};

enum class MouseLightingEffect { off, solid, cycle, breathing };
constexpr auto rawTable(MouseLightingEffect) {
    return RawTable<MouseLightingEffect, 4>{{
        {MouseLightingEffect::off, "off"},
        {MouseLightingEffect::solid, "solid"},
        {MouseLightingEffect::cycle, "cycle"},
        {MouseLightingEffect::breathing, "breathing"},
    }};
}
std::string_view title(MouseLightingEffect effect);
bool usesColor(MouseLightingEffect effect);
bool supportsIntensity(MouseLightingEffect effect);
bool supportsDuration(MouseLightingEffect effect);

struct MouseLightingZone {
    std::int64_t id = 0;
    std::string name;
    std::vector<MouseLightingEffect> supportedEffects;
    bool supportsColor = false;
    MouseLightingEffect effect = MouseLightingEffect::off;
    MouseLightingColor color;
    std::int64_t intensityPercent = 0;
    std::int64_t durationMs = 0;
    bool operator==(const MouseLightingZone&) const = default;
};

// What a driver read from its mouse. An absent field: not asked for, not answered, or not
// reported by the mouse.
struct MouseDriverMetrics {
    std::optional<bool> isConnected;
    std::optional<std::int64_t> batteryPercent;
    std::optional<std::int64_t> dpi;
    std::optional<std::int64_t> pollingRateHz;
    std::optional<std::string> deviceName;
    std::optional<std::vector<std::int64_t>> dpiOptions;
    std::optional<std::vector<MouseLightingZone>> lightingZones;
    bool operator==(const MouseDriverMetrics&) const = default;
};

enum class MouseConnectionType { bluetooth, wirelessReceiver, usb, unknown };
constexpr auto rawTable(MouseConnectionType) {
    return RawTable<MouseConnectionType, 4>{{
        {MouseConnectionType::bluetooth, "bluetooth"},
        {MouseConnectionType::wirelessReceiver, "wirelessReceiver"},
        {MouseConnectionType::usb, "usb"},
        {MouseConnectionType::unknown, "unknown"},
    }};
}
std::string_view title(MouseConnectionType type);
std::string_view iconName(MouseConnectionType type);

}  // namespace clikora
