#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "devices/DeviceCatalog.h"
#include "devices/DeviceSupportRecords.h"
#include "platform/sim/MemoryBundle.h"

namespace clikora {
namespace {

namespace fs = std::filesystem;

std::string catalogWith(const std::string& families, const std::string& devices,
                        const std::string& version = "2") {
    return R"({"schemaVersion": )" + version + R"(, "protocolFamilies": [)" + families +
           R"(], "devices": [)" + devices + "]}";
}

const std::string kFamily =
    R"({"id": "f", "driver": "razer-vendor-90", "supportLevel": "experimental",
        "match": {"bus": "usb", "vendorID": "0x1532", "featureReportSize": 90},
        "pollingRateOptions": [125, 500, 1000], "transactionID": "0x1f", "protocolVersion": 1,
        "unknownKey": {"ignored": true}})";
const std::string kQuirk =
    R"({"id": "q", "name": "Mouse", "match": {"vendorID": "0x1532", "productID": "0x0084"},
        "dpiRange": {"minimum": 100, "maximum": 20000, "step": 100},
        "featureBlacklist": ["0x1b04"], "driver": null})";

TEST(DeviceCatalogDecoding, ReadsEveryFieldOfAFamilyAndAQuirk) {
    auto catalog = DeviceCatalog::load(catalogWith(kFamily, kQuirk));
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->schemaVersion, 2);
    ASSERT_EQ(catalog->protocolFamilies.size(), 1u);
    const auto& family = catalog->protocolFamilies[0];
    EXPECT_EQ(family.id, "f");
    EXPECT_EQ(family.driver, "razer-vendor-90");
    EXPECT_EQ(family.supportLevel, DeviceSupportLevel::experimental);
    EXPECT_EQ(family.match.bus, "usb");
    EXPECT_EQ(family.match.featureReportSize, 90);
    EXPECT_EQ(family.pollingRateOptions, (std::vector<std::int64_t>{125, 500, 1000}));
    EXPECT_EQ(family.transactionID, "0x1f");
    EXPECT_EQ(family.protocolVersion, 1);
    ASSERT_EQ(catalog->quirks.size(), 1u);
    const auto& quirk = catalog->quirks[0];
    EXPECT_EQ(quirk.name, "Mouse");
    EXPECT_FALSE(quirk.driver);  // null reads as absent
    EXPECT_EQ(quirk.dpiRange, (CatalogDPIRange{100, 20000, 100}));
    EXPECT_EQ(quirk.featureBlacklist, std::vector<std::string>{"0x1b04"});
    EXPECT_TRUE(catalog->verifiedUserCounts.empty());
}

TEST(DeviceCatalogDecoding, AcceptsSchemaVersionsOneAndTwoOnly) {
    EXPECT_TRUE(DeviceCatalog::load(catalogWith("", "", "1")));
    EXPECT_TRUE(DeviceCatalog::load(catalogWith("", "", "2")));
    EXPECT_TRUE(DeviceCatalog::load(catalogWith("", "", "2.0")));
    EXPECT_FALSE(DeviceCatalog::load(catalogWith("", "", "0")));
    EXPECT_FALSE(DeviceCatalog::load(catalogWith("", "", "3")));
    EXPECT_FALSE(DeviceCatalog::load(catalogWith("", "", "2.5")));
    EXPECT_FALSE(DeviceCatalog::load(catalogWith("", "", R"("2")")));
}

class DeviceCatalogDecodingFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(DeviceCatalogDecodingFailure, LosesTheWholeDocument) {
    EXPECT_FALSE(DeviceCatalog::decode(GetParam()));
    EXPECT_FALSE(DeviceCatalog::load(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DeviceCatalogDecodingFailure,
    ::testing::Values(
        "", "not json", "[]", "null", R"({"schemaVersion": 2, "protocolFamilies": []})",
        // quirks under the wrong key
        R"({"schemaVersion": 2, "protocolFamilies": [], "quirks": []})",
        R"({"schemaVersion": null, "protocolFamilies": [], "devices": []})",
        R"({"schemaVersion": 2, "protocolFamilies": {}, "devices": []})",
        catalogWith(R"({"id": "f", "driver": "x", "supportLevel": "Verified", "match": {}})", ""),
        catalogWith(R"({"id": "f", "driver": "x", "match": {"vendorID": 5421}})", ""),
        catalogWith(R"({"id": "f", "match": {}})", ""),
        catalogWith(R"({"id": "f", "driver": "x"})", ""),
        catalogWith(R"({"id": "f", "driver": "x", "match": []})", ""),
        catalogWith(R"({"id": "f", "driver": "x", "match": {}, "pollingRateOptions": ["125"]})",
                    ""),
        catalogWith(R"({"id": "f", "driver": "x", "match": {}, "transactionID": 31})", ""),
        catalogWith("", R"({"id": "q"})"), catalogWith("", R"({"match": {}})"),
        catalogWith("",
                    R"({"id": "q", "match": {}, "dpiRange": {"minimum": 400, "maximum": 1600}})"),
        catalogWith("", R"({"id": "q", "match": {}, "dpiOptions": [400, 800.5]})"),
        catalogWith("", R"({"id": "q", "match": {}, "featureBlacklist": [6916]})"),
        catalogWith("", R"({"id": "q", "match": {"outputReportSize": "20"}})"),
        catalogWith("", R"({"id": "q", "match": {}, "protocolVersion": 1e30})"),
        catalogWith("", R"({"id": "q", "match": {}})") + "trailing"));

TEST(DeviceCatalogDecoding, AQuirkWithoutDriverIsValid) {
    auto catalog = DeviceCatalog::load(catalogWith("", R"({"id": "q", "match": {}})"));
    ASSERT_TRUE(catalog);
    EXPECT_FALSE(catalog->quirks.at(0).driver);
}

struct RangeCase {
    CatalogDPIRange range;
    std::vector<std::int64_t> options;
};

class CatalogDPIRangeOptions : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CatalogDPIRangeOptions, StepsFromTheMinimumUpToTheMaximum) {
    EXPECT_EQ(GetParam().range.options(), GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CatalogDPIRangeOptions,
    ::testing::Values(RangeCase{{400, 1600, 400}, {400, 800, 1200, 1600}},
                      RangeCase{{400, 1000, 400}, {400, 800}}, RangeCase{{800, 800, 50}, {800}},
                      RangeCase{{0, 1600, 400}, {}}, RangeCase{{-400, 1600, 400}, {}},
                      RangeCase{{1600, 400, 400}, {}}, RangeCase{{400, 1600, 0}, {}},
                      RangeCase{{400, 1600, -100}, {}}, RangeCase{{1, 65537, 1}, {}},
                      // Near the top of the integer range nothing overflows.
                      RangeCase{{std::numeric_limits<std::int64_t>::max() - 1,
                                 std::numeric_limits<std::int64_t>::max(), 3},
                                {std::numeric_limits<std::int64_t>::max() - 1}}));

TEST(DeviceSupportRecords, KeepsPositiveCountsUnderUpperCaseIdentifiersLastOneWinning) {
    auto counts = DeviceSupportRecords::counts(R"({"schemaVersion": 1, "devices": [
        {"hardwareID": "1a2b:3c4d", "verifiedUsers": 3},
        {"hardwareID": "1A2B:3C4D", "verifiedUsers": 5},
        {"hardwareID": "046D:C08B", "verifiedUsers": 0},
        {"hardwareID": "1532:0084", "verifiedUsers": -2}]})");
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, (DeviceSupportRecords::Counts{{"1A2B:3C4D", 5}}));
}

TEST(DeviceSupportRecords, AnyOtherDocumentGivesNoCounts) {
    for (const char* text :
         {R"({"schemaVersion": 2, "devices": [{"hardwareID": "1A2B:3C4D", "verifiedUsers": 5}]})",
          R"({"schemaVersion": 1, "devices": [{"hardwareID": "1A2B:3C4D"}]})",
          R"({"schemaVersion": 1, "devices": [{"hardwareID": 6699, "verifiedUsers": 5}]})",
          R"({"schemaVersion": 1})", "[]", "{"}) {
        EXPECT_FALSE(DeviceSupportRecords::counts(text)) << text;
    }
}

TEST(DeviceCatalogLookup, VerifiedUserCountIsFoundByExactText) {
    DeviceCatalog catalog;
    catalog.verifiedUserCounts = {{"1A2B:3C4D", 5}};
    EXPECT_EQ(catalog.verifiedUserCount("1A2B:3C4D"), 5);
    EXPECT_FALSE(catalog.verifiedUserCount("1a2b:3c4d"));
    EXPECT_FALSE(catalog.verifiedUserCount(" 1A2B:3C4D"));
}

class BundledCatalog : public ::testing::Test {
protected:
    BundledCatalog() {
        std::string pattern = ::testing::TempDir() + "clikora-catalog-XXXXXX";
        directory_ = ::mkdtemp(pattern.data());
        bundle_.setResourcesPath(directory_);
    }
    ~BundledCatalog() override { fs::remove_all(directory_); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(directory_ / name, std::ios::binary) << text;
    }

    fs::path directory_;
    platform::sim::MemoryBundle bundle_;
};

const std::string kCounts =
    R"({"schemaVersion": 1, "devices": [{"hardwareID": "1532:0084", "verifiedUsers": 2}]})";

TEST_F(BundledCatalog, LoadsBothResources) {
    write("DeviceCatalog.json", catalogWith(kFamily, kQuirk, "1"));
    write("DeviceSupportLevels.json", kCounts);
    const auto catalog = DeviceCatalog::bundled(bundle_);
    EXPECT_EQ(catalog.schemaVersion, 1);
    EXPECT_EQ(catalog.protocolFamilies.size(), 1u);
    EXPECT_EQ(catalog.verifiedUserCount("1532:0084"), 2);
}

TEST_F(BundledCatalog, WithBothResourcesMissingIsEmpty) {
    const auto catalog = DeviceCatalog::bundled(bundle_);
    EXPECT_EQ(catalog, DeviceCatalog{});
    EXPECT_EQ(catalog.schemaVersion, 2);
}

TEST_F(BundledCatalog, AnUnusableCatalogFallsBackWhileTheCountsStillLoad) {
    for (const std::string& text :
         {std::string("{"), catalogWith("", "", "3"), catalogWith("", "", "0")}) {
        write("DeviceCatalog.json", text);
        write("DeviceSupportLevels.json", kCounts);
        const auto catalog = DeviceCatalog::bundled(bundle_);
        EXPECT_EQ(catalog.schemaVersion, 2) << text;
        EXPECT_TRUE(catalog.protocolFamilies.empty());
        EXPECT_TRUE(catalog.quirks.empty());
        EXPECT_TRUE(catalog.protocolMatchingDictionaries().empty());
        EXPECT_EQ(catalog.verifiedUserCount("1532:0084"), 2);
    }
}

TEST_F(BundledCatalog, UnusableCountsLeaveTheCatalogAlone) {
    write("DeviceCatalog.json", catalogWith(kFamily, kQuirk));
    write("DeviceSupportLevels.json", R"({"schemaVersion": 2, "devices": []})");
    const auto catalog = DeviceCatalog::bundled(bundle_);
    EXPECT_EQ(catalog.quirks.size(), 1u);
    EXPECT_TRUE(catalog.verifiedUserCounts.empty());
}

TEST_F(BundledCatalog, ReadsOnlyRegularFilesWithinTheSizeLimit) {
    fs::create_directory(directory_ / "DeviceCatalog.json");
    fs::create_symlink("/dev/zero", directory_ / "DeviceSupportLevels.json");
    auto catalog = DeviceCatalog::bundled(bundle_);
    EXPECT_EQ(catalog, DeviceCatalog{});

    fs::remove(directory_ / "DeviceCatalog.json");
    // A valid document padded with white space beyond the limit.
    write("DeviceCatalog.json",
          catalogWith(kFamily, kQuirk) + std::string(DeviceCatalog::kMaxDocumentBytes, ' '));
    EXPECT_TRUE(DeviceCatalog::bundled(bundle_).quirks.empty());
}

}  // namespace
}  // namespace clikora
