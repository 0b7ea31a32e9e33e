#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/MouseDevice.h"
#include "drivers/MouseDriverTypes.h"
#include "platform/Bundle.h"
#include "platform/PropertyValue.h"

namespace clikora {

class MouseDeviceDriver;

// What one device report is made of: a listed mouse, what the device manager holds for it and
// what its HID device shows. Gathered on the main thread; nothing in it asks the mouse anything.
struct DeviceReportSources {
    std::string systemName;
    platform::OperatingSystemVersion systemVersion;
    // The bundle's "CFBundleShortVersionString", of whatever kind it is.
    std::optional<platform::PropertyValue> appVersion;
    MouseDevice device;
    std::shared_ptr<MouseDeviceDriver> driver;
    std::optional<std::string> batterySource;
    std::optional<std::string> dpiSource;
    std::map<MouseDriverSetting, bool> verificationResults;
    std::map<MouseDriverSetting, int> verificationAttempts;
    // The properties of the HID device's registry entry; none when they could not be read.
    std::optional<platform::PropertyValue::Dictionary> hidProperties;
    // The HID device's "ReportDescriptor" property, of whatever kind it is.
    std::optional<platform::PropertyValue> reportDescriptor;
    // The protocol-interface drivers kept for the mouse's location, in their stored order.
    std::vector<std::shared_ptr<MouseDeviceDriver>> protocolDrivers;
};

// The plain-text report about one mouse that the user copies for support: versions, identity,
// driver and write state, live values, registry properties without private identifiers, the
// report descriptor and the drivers' protocol logs. Lines joined by line feeds.
std::string deviceReportText(const DeviceReportSources& sources);

// Whether a property key names something that identifies the user's own device or account.
bool isPrivateReportKey(std::string_view key);

// One property value as the report shows it; data cut at 64 bytes and arrays at 32 elements at
// every level, private keys left out of dictionaries at every level.
std::string reportValue(const platform::PropertyValue& value);

}  // namespace clikora
