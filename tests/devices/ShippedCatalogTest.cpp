// The catalog and support levels that ship with the program.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "devices/CatalogHex.h"
#include "devices/DeviceCatalog.h"
#include "devices/DeviceSupportRecords.h"
#include "drivers/MouseDeviceDriverFactory.h"
#include "platform/sim/MemoryBundle.h"
#include "support/BoundedFile.h"

namespace clikora {
namespace {

const std::filesystem::path kResources = CLIKORA_RESOURCES;

DeviceCatalog shippedCatalog() {
    auto text =
        readBoundedFile(kResources / "DeviceCatalog.json", DeviceCatalog::kMaxDocumentBytes);
    if (!text) return {};
    return DeviceCatalog::load(*text).value_or(DeviceCatalog{});
}

void expectReadableHex(const std::optional<std::string>& text, const std::string& where) {
    if (text) {
        EXPECT_TRUE(HIDMatchDefinition::hexValue(text)) << where << ": " << *text;
    }
}

void expectReadableMatch(const HIDMatchDefinition& match, const std::string& where) {
    expectReadableHex(match.vendorID, where);
    expectReadableHex(match.productID, where);
    expectReadableHex(match.primaryUsagePage, where);
    expectReadableHex(match.primaryUsage, where);
    if (match.bus) {
        EXPECT_TRUE(*match.bus == "usb" || *match.bus == "bluetooth") << where;
    }
}

TEST(ShippedCatalog, DecodesWithoutFallback) {
    auto text =
        readBoundedFile(kResources / "DeviceCatalog.json", DeviceCatalog::kMaxDocumentBytes);
    ASSERT_TRUE(text);
    ASSERT_TRUE(DeviceCatalog::load(*text));
    const auto catalog = shippedCatalog();
    EXPECT_FALSE(catalog.protocolFamilies.empty());
    EXPECT_FALSE(catalog.quirks.empty());
}

TEST(ShippedCatalog, NamesOnlyRegisteredDriversAndEveryDriverHasAFamily) {
    const auto catalog = shippedCatalog();
    // A driver reached through several families (one protocol behind different collections)
    // must not depend on which of them matched, nor on which one the support level comes from.
    std::map<std::string, const ProtocolFamilyDefinition*> firstFamilies;
    for (const auto& family : catalog.protocolFamilies) {
        EXPECT_TRUE(MouseDeviceDriverFactory::attachment(family.driver)) << family.id;
        auto [first, added] = firstFamilies.emplace(family.driver, &family);
        if (added) continue;
        EXPECT_EQ(family.supportLevel, first->second->supportLevel) << family.id;
        EXPECT_EQ(family.configuration(), first->second->configuration()) << family.id;
    }
    for (const char* driver :
         {"logitech-hidpp", "razer-vendor-90", "razer-bluetooth", "steelseries"}) {
        EXPECT_EQ(firstFamilies.count(driver), 1u) << driver;
    }
    for (const auto& quirk : catalog.quirks) {
        if (quirk.driver) {
            EXPECT_TRUE(MouseDeviceDriverFactory::attachment(*quirk.driver)) << quirk.id;
        }
    }
}

TEST(ShippedCatalog, EveryHexadecimalTextReadsAndEveryOverrideMakesSense) {
    const auto catalog = shippedCatalog();
    for (const auto& family : catalog.protocolFamilies) {
        expectReadableMatch(family.match, family.id);
        if (family.transactionID) {
            EXPECT_TRUE(catalogHexByte(family.transactionID)) << family.id;
        }
    }
    for (const auto& quirk : catalog.quirks) {
        expectReadableMatch(quirk.match, quirk.id);
        EXPECT_TRUE(quirk.match.productID) << quirk.id;
        if (quirk.transactionID) {
            EXPECT_TRUE(catalogHexByte(quirk.transactionID)) << quirk.id;
        }
        if (quirk.featureBlacklist) {
            EXPECT_EQ(catalogFeatureSet(quirk.featureBlacklist).size(),
                      quirk.featureBlacklist->size())
                << quirk.id;
        }
        if (quirk.dpiRange) {
            EXPECT_FALSE(quirk.dpiRange->options().empty()) << quirk.id;
        }
        if (quirk.protocolVersion) {
            EXPECT_GE(*quirk.protocolVersion, 1) << quirk.id;
            EXPECT_LE(*quirk.protocolVersion, 4) << quirk.id;
        }
    }
}

TEST(ShippedCatalog, IdentifiersAndMatchesAreUnique) {
    const auto catalog = shippedCatalog();
    std::set<std::string> ids;
    for (const auto& family : catalog.protocolFamilies) {
        EXPECT_TRUE(ids.insert(family.id).second) << family.id;
    }
    std::set<std::tuple<std::optional<std::string>, std::int64_t, std::int64_t>> identities;
    for (const auto& quirk : catalog.quirks) {
        EXPECT_TRUE(ids.insert(quirk.id).second) << quirk.id;
        // Two quirks for one device would leave all but the first unreachable.
        const auto identity =
            std::make_tuple(quirk.match.bus, *HIDMatchDefinition::hexValue(quirk.match.vendorID),
                            *HIDMatchDefinition::hexValue(quirk.match.productID));
        EXPECT_TRUE(identities.insert(identity).second) << quirk.id;
    }
}

TEST(ShippedSupportLevels, DecodeAsSchemaOneWithNoClaimedVerifications) {
    auto text = readBoundedFile(kResources / "DeviceSupportLevels.json",
                                DeviceSupportRecords::kMaxDocumentBytes);
    ASSERT_TRUE(text);
    auto counts = DeviceSupportRecords::counts(*text);
    ASSERT_TRUE(counts);
    EXPECT_TRUE(counts->empty());
}

TEST(ShippedCatalog, LoadsThroughTheBundle) {
    platform::sim::MemoryBundle bundle;
    bundle.setResourcesPath(kResources);
    const auto catalog = DeviceCatalog::bundled(bundle);
    EXPECT_EQ(catalog.quirks, shippedCatalog().quirks);
    EXPECT_FALSE(catalog.protocolMatchingDictionaries().empty());
}

}  // namespace
}  // namespace clikora
