#include "devices/DeviceCatalog.h"

#include "devices/CatalogHex.h"
#include "devices/DeviceSupportRecords.h"
#include "drivers/MouseDeviceDriverFactory.h"
#include "support/BoundedFile.h"

namespace clikora {

namespace {

std::vector<std::int64_t> decodeIntegers(const json::Json& value) {
    return json::decodeArrayWith(value, json::decodeInt64);
}

std::vector<std::string> decodeStrings(const json::Json& value) {
    return json::decodeArrayWith(value, json::decodeString);
}

// The earliest of the most specific candidates, in catalog order.
template <class Entry, class Accept>
std::optional<Entry> best(const std::vector<Entry>& entries, Accept accept) {
    const Entry* chosen = nullptr;
    std::int64_t chosenSpecificity = 0;
    for (const auto& entry : entries) {
        if (!accept(entry)) continue;
        const auto specificity = entry.match.specificity();
        if (!chosen || specificity > chosenSpecificity) {
            chosen = &entry;
            chosenSpecificity = specificity;
        }
    }
    if (!chosen) return std::nullopt;
    return *chosen;
}

// What families and quirks share: identity, level, match and the protocol overrides.
template <class Entry>
void decodeCommon(const json::Json& value, Entry& entry) {
    entry.id = json::decodeString(json::member(value, "id"));
    entry.supportLevel =
        json::decodeOptional(value, "supportLevel", json::decodeEnum<DeviceSupportLevel>);
    entry.match = HIDMatchDefinition::fromJson(json::member(value, "match"));
    entry.pollingRateOptions = json::decodeOptional(value, "pollingRateOptions", decodeIntegers);
    entry.transactionID = json::decodeOptional(value, "transactionID", json::decodeString);
    entry.protocolVersion = json::decodeOptional(value, "protocolVersion", json::decodeInt64);
}

template <class Entry>
MouseDriverConfiguration protocolConfiguration(const Entry& entry) {
    MouseDriverConfiguration configuration;
    configuration.pollingRateOptions = entry.pollingRateOptions;
    configuration.transactionID = catalogHexByte(entry.transactionID);
    configuration.protocolVersion = entry.protocolVersion;
    return configuration;
}

}  // namespace

std::vector<std::int64_t> CatalogDPIRange::options() const {
    std::vector<std::int64_t> list;
    if (minimum <= 0 || maximum < minimum || step <= 0) return list;
    // A catalog is outside input: a range of more values than any sensor has stands for none.
    if ((maximum - minimum) / step >= kMaxOptions) return list;
    for (std::int64_t value = minimum;; value += step) {
        list.push_back(value);
        // Stops before an addition could pass the maximum (or overflow).
        if (maximum - value < step) break;
    }
    return list;
}

CatalogDPIRange CatalogDPIRange::fromJson(const json::Json& value) {
    return {json::decodeInt64(json::member(value, "minimum")),
            json::decodeInt64(json::member(value, "maximum")),
            json::decodeInt64(json::member(value, "step"))};
}

MouseDriverConfiguration ProtocolFamilyDefinition::configuration() const {
    return protocolConfiguration(*this);
}

ProtocolFamilyDefinition ProtocolFamilyDefinition::fromJson(const json::Json& value) {
    ProtocolFamilyDefinition family;
    decodeCommon(value, family);
    family.driver = json::decodeString(json::member(value, "driver"));
    return family;
}

MouseDriverConfiguration CatalogDeviceQuirk::configuration() const {
    MouseDriverConfiguration configuration = protocolConfiguration(*this);
    if (dpiOptions) {
        configuration.dpiOptions = dpiOptions;
    } else if (dpiRange) {
        configuration.dpiOptions = dpiRange->options();
    }
    if (dpiRange) configuration.dpiStep = dpiRange->step;
    configuration.featureBlacklist = catalogFeatureSet(featureBlacklist);
    return configuration;
}

CatalogDeviceQuirk CatalogDeviceQuirk::fromJson(const json::Json& value) {
    CatalogDeviceQuirk quirk;
    decodeCommon(value, quirk);
    quirk.name = json::decodeOptional(value, "name", json::decodeString);
    quirk.driver = json::decodeOptional(value, "driver", json::decodeString);
    quirk.dpiOptions = json::decodeOptional(value, "dpiOptions", decodeIntegers);
    quirk.dpiRange = json::decodeOptional(value, "dpiRange", CatalogDPIRange::fromJson);
    quirk.featureBlacklist = json::decodeOptional(value, "featureBlacklist", decodeStrings);
    return quirk;
}

DeviceCatalog DeviceCatalog::fromJson(const json::Json& value) {
    DeviceCatalog catalog;
    catalog.schemaVersion = json::decodeInt64(json::member(value, "schemaVersion"));
    catalog.protocolFamilies =
        json::decodeArray<ProtocolFamilyDefinition>(json::member(value, "protocolFamilies"));
    catalog.quirks = json::decodeArray<CatalogDeviceQuirk>(json::member(value, "devices"));
    return catalog;
}

std::optional<DeviceCatalog> DeviceCatalog::decode(std::string_view text) {
    return json::decode<DeviceCatalog>(text);
}

std::optional<DeviceCatalog> DeviceCatalog::load(std::string_view text) {
    auto catalog = decode(text);
    if (!catalog || catalog->schemaVersion < 1 || catalog->schemaVersion > 2) return std::nullopt;
    return catalog;
}

DeviceCatalog DeviceCatalog::bundled(const platform::Bundle& bundle) {
    std::optional<DeviceCatalog> catalog;
    if (auto path = bundle.resourcePath("DeviceCatalog", "json")) {
        if (auto text = readBoundedFile(*path, kMaxDocumentBytes)) catalog = load(*text);
    }
    DeviceCatalog result = catalog ? std::move(*catalog) : DeviceCatalog{};
    result.verifiedUserCounts = DeviceSupportRecords::bundledVerifiedUserCounts(bundle);
    return result;
}

std::optional<std::int64_t> DeviceCatalog::verifiedUserCount(std::string_view hardwareID) const {
    auto it = verifiedUserCounts.find(hardwareID);
    if (it == verifiedUserCounts.end()) return std::nullopt;
    return it->second;
}

std::optional<ProtocolFamilyDefinition> DeviceCatalog::protocolFamily(
    const platform::HidDevice& device) const {
    const auto properties = HIDMatchProperties::of(device);
    return best(protocolFamilies,
                [&](const auto& family) { return family.match.matches(properties); });
}

std::optional<CatalogDeviceQuirk> DeviceCatalog::quirk(const platform::HidDevice& device) const {
    const auto properties = HIDMatchProperties::of(device);
    return best(quirks, [&](const auto& quirk) { return quirk.match.matches(properties); });
}

std::optional<CatalogDeviceQuirk> DeviceCatalog::quirk(const platform::HidDevice& device,
                                                       std::string_view driverID) const {
    const auto properties = HIDMatchProperties::of(device);
    return best(quirks, [&](const CatalogDeviceQuirk& quirk) {
        return (!quirk.driver || *quirk.driver == driverID) && quirk.match.productID &&
               quirk.match.matchesIdentity(properties);
    });
}

DeviceSupportLevel DeviceCatalog::supportLevel(const CatalogDeviceQuirk* quirk,
                                               const std::optional<std::string>& driverID,
                                               std::string_view hardwareID) const {
    if (driverID && verifiedUserCounts.find(hardwareID) != verifiedUserCounts.end()) {
        return DeviceSupportLevel::verified;
    }
    if (quirk && quirk->supportLevel) return *quirk->supportLevel;
    if (quirk && quirk->driver) return DeviceSupportLevel::experimental;
    if (driverID) {
        for (const auto& family : protocolFamilies) {
            if (family.driver == *driverID) {
                return family.supportLevel.value_or(DeviceSupportLevel::experimental);
            }
        }
    }
    return DeviceSupportLevel::basic;
}

MouseDriverConfiguration DeviceCatalog::configuration(std::string_view driverID,
                                                      const ProtocolFamilyDefinition* family,
                                                      const CatalogDeviceQuirk* quirk) {
    const MouseDriverConfiguration base = family && family->driver == driverID
                                              ? family->configuration()
                                              : MouseDriverConfiguration::empty;
    if (quirk && (!quirk->driver || *quirk->driver == driverID)) {
        return quirk->configuration().overlaying(base);
    }
    return base;
}

std::vector<platform::HidMatchingDictionary> DeviceCatalog::protocolMatchingDictionaries() const {
    const auto servedByInterface = [](std::string_view driver) {
        return MouseDeviceDriverFactory::attachment(driver) ==
               MouseDriverAttachment::protocolInterface;
    };
    std::vector<platform::HidMatchingDictionary> list;
    std::vector<std::string_view> familyDrivers;
    for (const auto& family : protocolFamilies) {
        if (!servedByInterface(family.driver)) continue;
        familyDrivers.push_back(family.driver);
        list.push_back(family.match.matchingDictionary());
    }
    for (const auto& quirk : quirks) {
        if (!quirk.driver || !servedByInterface(*quirk.driver)) continue;
        if (std::find(familyDrivers.begin(), familyDrivers.end(), *quirk.driver) !=
            familyDrivers.end()) {
            continue;
        }
        list.push_back(quirk.match.matchingDictionary());
    }
    return list;
}

}  // namespace clikora
