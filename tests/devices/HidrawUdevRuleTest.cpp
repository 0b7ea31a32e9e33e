// The udev rule that lets the logged-in user reach the catalog's mice through hidraw.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "devices/DeviceCatalog.h"
#include "support/BoundedFile.h"
#include "support/Text.h"

namespace clikora {
namespace {

const std::filesystem::path kResources = CLIKORA_RESOURCES;

std::string vendorText(const std::optional<std::string>& hex) {
    char text[8];
    std::snprintf(text, sizeof text, "%04llX",
                  static_cast<unsigned long long>(*HIDMatchDefinition::hexValue(hex)));
    return text;
}

TEST(HidrawUdevRule, GrantsTheSeatUserEveryCatalogVendorAndNothingWider) {
    const auto rule = readBoundedFile(kResources / "udev/70-clikora-hidraw.rules", 64 * 1024);
    ASSERT_TRUE(rule);
    const auto catalogText =
        readBoundedFile(kResources / "DeviceCatalog.json", DeviceCatalog::kMaxDocumentBytes);
    ASSERT_TRUE(catalogText);
    const auto catalog = DeviceCatalog::load(*catalogText);
    ASSERT_TRUE(catalog);
    std::set<std::string> vendors;
    for (const auto& family : catalog->protocolFamilies) {
        vendors.insert(vendorText(family.match.vendorID));
    }
    for (const auto& quirk : catalog->quirks) vendors.insert(vendorText(quirk.match.vendorID));
    ASSERT_FALSE(vendors.empty());
    for (const auto& vendor : vendors) {
        EXPECT_NE(rule->find("KERNELS==\"????:" + vendor + ":????.*\", TAG+=\"uaccess\""),
                  std::string::npos)
            << vendor;
    }
    // Access goes to the seat's user, never to everyone.
    EXPECT_EQ(asciiUppercased(*rule).find("MODE"), std::string::npos);
    EXPECT_NE(rule->find("SUBSYSTEM!=\"hidraw\""), std::string::npos);
}

}  // namespace
}  // namespace clikora
