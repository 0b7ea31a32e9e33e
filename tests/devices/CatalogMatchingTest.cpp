#include <gtest/gtest.h>

#include "devices/DeviceCatalog.h"
#include "fakes/SimHidWorld.h"
#include "platform/PropertyValuePrinter.h"

namespace clikora {
namespace {

using platform::PropertyValue;
using Properties = PropertyValue::Dictionary;

HIDMatchDefinition matchOf(const std::string& json) {
    return HIDMatchDefinition::fromJson(json::Json::parse(json));
}

struct MatchCase {
    std::string match;
    Properties device;
    bool matches;
};

class HIDMatchDefinitionMatches : public ::testing::TestWithParam<MatchCase> {
protected:
    testing::SimHidWorld world_;
};

TEST_P(HIDMatchDefinitionMatches, TestsEveryConstraint) {
    const auto& c = GetParam();
    auto device = world_.device(c.device);
    EXPECT_EQ(matchOf(c.match).matches(*device), c.matches) << c.match;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HIDMatchDefinitionMatches,
    ::testing::Values(
        MatchCase{"{}", {}, true}, MatchCase{R"({"bus": "USB"})", {{"Transport", "USB"}}, true},
        MatchCase{R"({"bus": "usb"})", {{"Transport", "usb"}}, true},
        MatchCase{R"({"bus": "usb"})", {{"Transport", "Bluetooth"}}, false},
        MatchCase{R"({"bus": "usb"})", {{"Transport", "USB "}}, false},
        MatchCase{R"({"bus": "usb"})", {}, false},
        MatchCase{R"({"bus": "usb"})", {{"Transport", 1}}, false},
        MatchCase{R"({"bus": "bluetooth"})", {{"Transport", "Bluetooth Low Energy"}}, true},
        MatchCase{R"({"bus": "Bluetooth"})", {{"Transport", "xBlEx"}}, true},
        MatchCase{R"({"bus": "bluetooth"})", {{"Transport", "USB"}}, false},
        MatchCase{R"({"bus": "bluetooth"})", {}, false},
        MatchCase{R"({"bus": "serial"})", {{"Transport", "serial"}}, false},
        MatchCase{R"({"vendorID": "0x1532"})", {{"VendorID", 0x1532}}, true},
        MatchCase{R"({"vendorID": "0x1532"})", {{"VendorID", 0x1533}}, false},
        MatchCase{R"({"vendorID": "0x1532"})", {}, false},
        MatchCase{R"({"vendorID": "0x1532"})", {{"VendorID", "0x1532"}}, false},
        // An identifier that does not read constrains nothing.
        MatchCase{R"({"vendorID": "0X1532"})", {{"VendorID", 1}}, true},
        MatchCase{R"({"vendorID": "0X1532"})", {}, true},
        MatchCase{R"({"productID": "0x0084"})", {{"ProductID", 0x84}}, true},
        MatchCase{R"({"primaryUsagePage": "0xFF00", "primaryUsage": "2"})",
                  {{"PrimaryUsagePage", 0xFF00}, {"PrimaryUsage", 2}},
                  true},
        MatchCase{R"({"primaryUsagePage": "0xFF00", "primaryUsage": "2"})",
                  {{"PrimaryUsagePage", 0xFF00}, {"PrimaryUsage", 1}},
                  false},
        MatchCase{R"({"inputReportSize": 20})", {{"MaxInputReportSize", 20}}, true},
        MatchCase{R"({"outputReportSize": 20})", {{"MaxOutputReportSize", 64}}, false},
        MatchCase{R"({"featureReportSize": 90})", {{"MaxFeatureReportSize", 90}}, true},
        MatchCase{R"({"featureReportSize": 90})", {}, false},
        MatchCase{R"({"minimumOutputReportSize": 20})", {{"MaxOutputReportSize", 20}}, true},
        MatchCase{R"({"minimumOutputReportSize": 20})", {{"MaxOutputReportSize", 64}}, true},
        MatchCase{R"({"minimumOutputReportSize": 20})", {{"MaxOutputReportSize", 19}}, false},
        MatchCase{R"({"minimumOutputReportSize": 20})", {}, false},
        MatchCase{R"({"minimumOutputReportSize": 0})", {}, true},
        MatchCase{R"({"bus": "usb", "vendorID": "1532", "productID": "84"})",
                  {{"Transport", "USB"}, {"VendorID", 0x1532}, {"ProductID", 0x85}},
                  false}));

TEST(HIDMatchDefinition, IdentityLooksOnlyAtBusVendorAndProduct) {
    testing::SimHidWorld world;
    const auto match = matchOf(R"({"bus": "usb", "vendorID": "0x1532", "productID": "0x0084",
        "primaryUsagePage": "0xFF00", "featureReportSize": 90})");
    auto device = world.device(
        {{"Transport", "USB"}, {"VendorID", 0x1532}, {"ProductID", 0x84}, {"PrimaryUsagePage", 1}});
    EXPECT_FALSE(match.matches(*device));
    EXPECT_TRUE(match.matchesIdentity(*device));
    device->setProperty("Transport", "Bluetooth");
    EXPECT_FALSE(match.matchesIdentity(*device));
}

struct SpecificityCase {
    std::string match;
    std::int64_t specificity;
    Properties dictionary;
};

class HIDMatchDefinitionWeights : public ::testing::TestWithParam<SpecificityCase> {};

TEST_P(HIDMatchDefinitionWeights, GiveSpecificityAndMatchingDictionary) {
    const auto match = matchOf(GetParam().match);
    EXPECT_EQ(match.specificity(), GetParam().specificity);
    EXPECT_EQ(match.matchingDictionary(), GetParam().dictionary);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HIDMatchDefinitionWeights,
    ::testing::Values(
        SpecificityCase{"{}", 0, {}},
        SpecificityCase{R"({"bus": "usb", "vendorID": "1a2b", "outputReportSize": 20})",
                        10,
                        {{"Transport", "USB"}, {"VendorID", 6699}, {"MaxOutputReportSize", 20}}},
        SpecificityCase{R"({"bus": "USB"})", 2, {{"Transport", "USB"}}},
        SpecificityCase{R"({"bus": "bluetooth", "minimumOutputReportSize": 20})", 4, {}},
        // Unreadable identifiers still count, but stay out of the dictionary.
        SpecificityCase{R"({"vendorID": "0X1A2B", "productID": "zz"})", 20, {}},
        SpecificityCase{R"({"bus": "usb", "vendorID": "1", "productID": "2",
                            "primaryUsagePage": "3", "primaryUsage": "4", "inputReportSize": 5,
                            "outputReportSize": 6, "featureReportSize": 7,
                            "minimumOutputReportSize": 8})",
                        52,
                        {{"Transport", "USB"},
                         {"VendorID", 1},
                         {"ProductID", 2},
                         {"PrimaryUsagePage", 3},
                         {"PrimaryUsage", 4},
                         {"MaxInputReportSize", 5},
                         {"MaxOutputReportSize", 6},
                         {"MaxFeatureReportSize", 7}}}));

// A catalog written for the lookups below.
DeviceCatalog lookupCatalog() {
    return *DeviceCatalog::load(R"({"schemaVersion": 2,
      "protocolFamilies": [
        {"id": "razer", "driver": "razer-vendor-90", "transactionID": "0x1f",
         "pollingRateOptions": [125, 500, 1000],
         "match": {"bus": "usb", "vendorID": "0x1532", "featureReportSize": 90}},
        {"id": "razer-wide", "driver": "razer-vendor-90", "supportLevel": "verified",
         "match": {"vendorID": "0x1532"}},
        {"id": "razer-ble", "driver": "razer-bluetooth", "match": {"bus": "bluetooth", "vendorID": "0x1532"}},
        {"id": "logi", "driver": "logitech-hidpp",
         "match": {"vendorID": "0x046D", "minimumOutputReportSize": 20}},
        {"id": "future", "driver": "future-driver", "match": {"vendorID": "0x1234"}}
      ],
      "devices": [
        {"id": "first22", "driver": "razer-vendor-90",
         "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0084"}},
        {"id": "second22", "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0084"}},
        {"id": "usage30", "driver": "steelseries",
         "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0084", "primaryUsagePage": "0xFF00"}},
        {"id": "vendorOnly", "match": {"vendorID": "0x1532"}},
        {"id": "otherDriver", "driver": "logitech-hidpp",
         "match": {"vendorID": "0x1532", "productID": "0x0099", "primaryUsagePage": "0xFF00"}},
        {"id": "anyDriver", "match": {"vendorID": "0x1532", "productID": "0x0099", "featureReportSize": 90}},
        {"id": "logiQuirk", "driver": "logitech-hidpp", "match": {"vendorID": "0x046D", "productID": "0xC08B"}},
        {"id": "steelQuirk", "driver": "steelseries", "match": {"bus": "usb", "vendorID": "0x1038", "productID": "0x1720"}},
        {"id": "bleQuirk", "driver": "razer-bluetooth", "match": {"vendorID": "0x1532", "productID": "0x008E"}}
      ]})");
}

class CatalogLookup : public ::testing::Test {
protected:
    DeviceCatalog catalog_ = lookupCatalog();
    testing::SimHidWorld world_;
};

TEST_F(CatalogLookup, TheMostSpecificEntryWinsAndTheEarliestAmongEquals) {
    auto device = world_.device({{"Transport", "USB"}, {"VendorID", 0x1532}, {"ProductID", 0x84}});
    EXPECT_EQ(catalog_.quirk(*device)->id, "first22");
    device->setProperty("PrimaryUsagePage", 0xFF00);
    EXPECT_EQ(catalog_.quirk(*device)->id, "usage30");
    device->setProperty("ProductID", 0x85);
    EXPECT_EQ(catalog_.quirk(*device)->id, "vendorOnly");
    device->setProperty("VendorID", 0x1533);
    EXPECT_FALSE(catalog_.quirk(*device));

    auto vendorInterface =
        world_.device({{"Transport", "USB"}, {"VendorID", 0x1532}, {"MaxFeatureReportSize", 90}});
    EXPECT_EQ(catalog_.protocolFamily(*vendorInterface)->id, "razer");
    vendorInterface->removeProperty("MaxFeatureReportSize");
    EXPECT_EQ(catalog_.protocolFamily(*vendorInterface)->id, "razer-wide");
}

TEST_F(CatalogLookup, IdentityLookupNeedsAProductAndNoOtherDriver) {
    // Usage and report sizes do not count; a quirk for another driver and one without a
    // product are passed over.
    auto device =
        world_.device({{"VendorID", 0x1532}, {"ProductID", 0x99}, {"PrimaryUsagePage", 1}});
    EXPECT_EQ(catalog_.quirk(*device, "razer-vendor-90")->id, "anyDriver");
    EXPECT_EQ(catalog_.quirk(*device, "logitech-hidpp")->id, "otherDriver");
    auto unnamed = world_.device({{"VendorID", 0x1532}, {"ProductID", 0x77}});
    EXPECT_FALSE(catalog_.quirk(*unnamed, "razer-vendor-90"));
}

struct LevelCase {
    const char* quirk;  // a quirk id of the catalog, or null
    std::optional<std::string> driver;
    const char* hardwareID;
    DeviceSupportLevel level;
};

class CatalogSupportLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CatalogSupportLevel, TakesTheFirstRuleThatApplies) {
    auto catalog = *DeviceCatalog::load(R"({"schemaVersion": 1,
      "protocolFamilies": [
        {"id": "a", "driver": "razer-vendor-90", "match": {}},
        {"id": "b", "driver": "razer-vendor-90", "supportLevel": "basic", "match": {}},
        {"id": "c", "driver": "steelseries", "supportLevel": "verified", "match": {}}
      ],
      "devices": [
        {"id": "basic", "supportLevel": "basic", "match": {}},
        {"id": "named", "driver": "steelseries", "match": {}},
        {"id": "bare", "match": {}}
      ]})");
    catalog.verifiedUserCounts = {{"1532:0084", 4}};
    const CatalogDeviceQuirk* quirk = nullptr;
    for (const auto& entry : catalog.quirks) {
        if (GetParam().quirk && entry.id == GetParam().quirk) quirk = &entry;
    }
    EXPECT_EQ(catalog.supportLevel(quirk, GetParam().driver, GetParam().hardwareID),
              GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CatalogSupportLevel,
    ::testing::Values(
        LevelCase{"basic", "razer-vendor-90", "1532:0084", DeviceSupportLevel::verified},
        LevelCase{"basic", std::nullopt, "1532:0084", DeviceSupportLevel::basic},
        LevelCase{"basic", "razer-vendor-90", "1532:0085", DeviceSupportLevel::basic},
        LevelCase{"named", std::nullopt, "1532:0085", DeviceSupportLevel::experimental},
        LevelCase{nullptr, "razer-vendor-90", "1532:0085", DeviceSupportLevel::experimental},
        LevelCase{nullptr, "steelseries", "1532:0085", DeviceSupportLevel::verified},
        LevelCase{nullptr, std::nullopt, "1532:0084", DeviceSupportLevel::basic},
        LevelCase{"bare", "logitech-hidpp", "1532:0085", DeviceSupportLevel::basic},
        // Verified users are looked up by exact text.
        LevelCase{nullptr, "logitech-hidpp", "1532:0084", DeviceSupportLevel::verified},
        LevelCase{nullptr, "logitech-hidpp", "1532:0084 ", DeviceSupportLevel::basic}));

TEST(DeviceSupportLevel, RawTextsAndTitles) {
    EXPECT_EQ(fromRaw<DeviceSupportLevel>("verified"), DeviceSupportLevel::verified);
    EXPECT_FALSE(fromRaw<DeviceSupportLevel>("Verified"));
    EXPECT_EQ(rawValue(DeviceSupportLevel::experimental), "experimental");
    EXPECT_EQ(title(DeviceSupportLevel::basic), "Catalog-recognized");
    EXPECT_EQ(title(DeviceSupportLevel::experimental), "Protocol detected");
    EXPECT_EQ(title(DeviceSupportLevel::verified), "Hardware-verified");
}

struct ConfigurationCase {
    std::string name;
    std::string family;  // JSON
    std::string quirk;   // JSON, or empty for none
    std::string driver;
    MouseDriverConfiguration expected;
};

class CatalogConfiguration : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(CatalogConfiguration, OverlaysTheQuirkOnTheFamily) {
    const auto& c = GetParam();
    const auto family = ProtocolFamilyDefinition::fromJson(json::Json::parse(c.family));
    std::optional<CatalogDeviceQuirk> quirk;
    if (!c.quirk.empty()) quirk = CatalogDeviceQuirk::fromJson(json::Json::parse(c.quirk));
    EXPECT_EQ(DeviceCatalog::configuration(c.driver, &family, quirk ? &*quirk : nullptr),
              c.expected);
}

const char* kConfigFamily =
    R"({"id": "f", "driver": "razer-vendor-90", "transactionID": "0x1f", "protocolVersion": 2,
        "pollingRateOptions": [125, 500, 1000], "match": {}})";

MouseDriverConfiguration configuration(std::optional<std::vector<std::int64_t>> rates,
                                       std::optional<std::uint8_t> transaction,
                                       std::optional<std::int64_t> version,
                                       std::optional<std::vector<std::int64_t>> dpi = std::nullopt,
                                       std::optional<std::int64_t> step = std::nullopt,
                                       std::set<std::uint16_t> blacklist = {}) {
    return {rates, transaction, version, dpi, step, blacklist};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogConfiguration,
    ::testing::Values(
        ConfigurationCase{"quirkWithoutDriverFillsFromFamily", kConfigFamily,
                          R"({"id": "q", "match": {}, "pollingRateOptions": [1000]})",
                          "razer-vendor-90", configuration({{1000}}, 31, 2)},
        ConfigurationCase{"quirkForAnotherDriverIsIgnored", kConfigFamily,
                          R"({"id": "q", "driver": "steelseries", "match": {},
                              "pollingRateOptions": [1000]})",
                          "razer-vendor-90", configuration({{125, 500, 1000}}, 31, 2)},
        ConfigurationCase{"familyForAnotherDriverIsIgnored", kConfigFamily,
                          R"({"id": "q", "driver": "steelseries", "match": {},
                              "dpiOptions": [400, 800], "featureBlacklist": ["0x1b04"]})",
                          "steelseries",
                          configuration(std::nullopt, std::nullopt, std::nullopt, {{400, 800}},
                                        std::nullopt, {0x1B04})},
        ConfigurationCase{"unreadableQuirkTransactionLeavesTheFamilys", kConfigFamily,
                          R"({"id": "q", "match": {}, "transactionID": "0x1ff"})",
                          "razer-vendor-90", configuration({{125, 500, 1000}}, 31, 2)},
        ConfigurationCase{
            "invalidRangeGivesEmptyOptionsAndItsStep", kConfigFamily,
            R"({"id": "q", "match": {},
                              "dpiRange": {"minimum": 800, "maximum": 400, "step": 50}})",
            "razer-vendor-90",
            configuration({{125, 500, 1000}}, 31, 2, std::vector<std::int64_t>{}, 50)},
        ConfigurationCase{
            "explicitOptionsWinOverTheRange", kConfigFamily,
            R"({"id": "q", "match": {}, "dpiOptions": [],
                              "dpiRange": {"minimum": 400, "maximum": 800, "step": 400},
                              "pollingRateOptions": []})",
            "razer-vendor-90",
            configuration(std::vector<std::int64_t>{}, 31, 2, std::vector<std::int64_t>{}, 400)},
        ConfigurationCase{"noQuirkGivesTheFamily", kConfigFamily, "", "razer-vendor-90",
                          configuration({{125, 500, 1000}}, 31, 2)},
        ConfigurationCase{"nothingForTheDriverIsEmpty", kConfigFamily, "", "steelseries",
                          MouseDriverConfiguration::empty}),
    [](const auto& info) { return info.param.name; });

TEST(MouseDriverConfiguration, OverlayingKeepsTheReceiversValuesAndUnitesBlacklists) {
    const auto a = configuration({{}}, std::nullopt, 3, std::nullopt, 50, {1, 2});
    const auto b = configuration({{125}}, 7, 1, {{400}}, 100, {2, 3});
    EXPECT_EQ(a.overlaying(b), configuration({{}}, 7, 3, {{400}}, 50, {1, 2, 3}));
    EXPECT_EQ(MouseDriverConfiguration::empty.overlaying(MouseDriverConfiguration::empty),
              MouseDriverConfiguration::empty);
}

TEST_F(CatalogLookup, ProtocolMatchingDictionariesCoverInterfaceDriversOnce) {
    // Families: both Razer families and the HID++ one; the Bluetooth family (a logical
    // device) and the unregistered driver stay out. Quirks: only the SteelSeries ones, since
    // the other drivers have families and a quirk without a driver never counts.
    const std::vector<Properties> expected{
        {{"Transport", "USB"}, {"VendorID", 0x1532}, {"MaxFeatureReportSize", 90}},
        {{"VendorID", 0x1532}},
        {{"VendorID", 0x046D}},
        {{"Transport", "USB"},
         {"VendorID", 0x1532},
         {"ProductID", 0x84},
         {"PrimaryUsagePage", 0xFF00}},
        {{"Transport", "USB"}, {"VendorID", 0x1038}, {"ProductID", 0x1720}},
    };
    EXPECT_EQ(catalog_.protocolMatchingDictionaries(), expected);
}

}  // namespace
}  // namespace clikora
