#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceSupportLevel.h"
#include "devices/HIDMatchDefinition.h"
#include "drivers/MouseDriverTypes.h"
#include "platform/Bundle.h"

namespace clikora {

struct CatalogDPIRange {
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t step = 0;

    static constexpr std::int64_t kMaxOptions = 65536;

    // minimum, minimum + step, ... up to maximum; empty for a range that makes no sense or
    // stands for more than kMaxOptions values.
    std::vector<std::int64_t> options() const;

    static CatalogDPIRange fromJson(const json::Json& value);
    bool operator==(const CatalogDPIRange&) const = default;
};

// A protocol spoken by a whole family of devices.
struct ProtocolFamilyDefinition {
    std::string id;
    std::string driver;
    std::optional<DeviceSupportLevel> supportLevel;
    HIDMatchDefinition match;
    std::optional<std::vector<std::int64_t>> pollingRateOptions;
    std::optional<std::string> transactionID;
    std::optional<std::int64_t> protocolVersion;

    MouseDriverConfiguration configuration() const;

    static ProtocolFamilyDefinition fromJson(const json::Json& value);
    bool operator==(const ProtocolFamilyDefinition&) const = default;
};

// Facts about one device model.
struct CatalogDeviceQuirk {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> driver;
    std::optional<DeviceSupportLevel> supportLevel;
    HIDMatchDefinition match;
    std::optional<std::vector<std::int64_t>> pollingRateOptions;
    std::optional<std::string> transactionID;
    std::optional<std::int64_t> protocolVersion;
    std::optional<std::vector<std::int64_t>> dpiOptions;
    std::optional<CatalogDPIRange> dpiRange;
    std::optional<std::vector<std::string>> featureBlacklist;

    MouseDriverConfiguration configuration() const;

    static CatalogDeviceQuirk fromJson(const json::Json& value);
    bool operator==(const CatalogDeviceQuirk&) const = default;
};

// The shipped catalog: which devices speak which protocol, with the overrides their drivers
// need, and how many users verified each device. Problems while loading fall back silently.
struct DeviceCatalog {
    // The catalog document, kept only when it is no larger.
    static constexpr std::size_t kMaxDocumentBytes = 4 * 1024 * 1024;

    std::int64_t schemaVersion = 2;
    std::vector<ProtocolFamilyDefinition> protocolFamilies;
    std::vector<CatalogDeviceQuirk> quirks;
    std::map<std::string, std::int64_t, std::less<>> verifiedUserCounts;

    // The catalog and the verified-user counts of the bundle's resources; the empty catalog
    // when the catalog cannot be used, no counts when the counts cannot.
    static DeviceCatalog bundled(const platform::Bundle& bundle);
    // A catalog document of a schema version this program reads; none otherwise.
    static std::optional<DeviceCatalog> load(std::string_view text);
    // The document as it decodes, whatever its schema version.
    static std::optional<DeviceCatalog> decode(std::string_view text);
    static DeviceCatalog fromJson(const json::Json& value);

    std::optional<std::int64_t> verifiedUserCount(std::string_view hardwareID) const;

    std::optional<ProtocolFamilyDefinition> protocolFamily(const platform::HidDevice& device) const;
    std::optional<CatalogDeviceQuirk> quirk(const platform::HidDevice& device) const;
    // For a device a driver already claimed: bus, vendor and product only, among the quirks
    // that name a product and no other driver.
    std::optional<CatalogDeviceQuirk> quirk(const platform::HidDevice& device,
                                            std::string_view driverID) const;
    DeviceSupportLevel supportLevel(const CatalogDeviceQuirk* quirk,
                                    const std::optional<std::string>& driverID,
                                    std::string_view hardwareID) const;
    static MouseDriverConfiguration configuration(std::string_view driverID,
                                                  const ProtocolFamilyDefinition* family,
                                                  const CatalogDeviceQuirk* quirk);
    // What the protocol HID manager watches: the families and then the quirks served by
    // protocol-interface drivers, each driver once by its families where it has any.
    std::vector<platform::HidMatchingDictionary> protocolMatchingDictionaries() const;

    bool operator==(const DeviceCatalog&) const = default;
};

}  // namespace clikora
