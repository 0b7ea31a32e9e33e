// The catalog and the support levels are read from files beside the program: whatever they
// hold, decoding falls back or succeeds without crashing, and what decodes can be matched,
// configured and turned into matching dictionaries.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/CatalogHex.h"
#include "devices/DeviceCatalog.h"
#include "devices/DeviceSupportRecords.h"

using namespace clikora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)DeviceSupportRecords::counts(text);
    (void)catalogHexInt64(std::string(text.substr(0, 64)));
    auto catalog = DeviceCatalog::load(text);
    if (!catalog) return 0;
    // A device whose identity comes from the input's first bytes.
    HIDMatchProperties device;
    device.transport = size % 2 ? "USB" : "Bluetooth Low Energy";
    device.vendorID = size > 1 ? (data[0] << 8 | data[1]) : 0;
    device.productID = size > 3 ? (data[2] << 8 | data[3]) : 0;
    device.maxOutputReportSize = size > 4 ? data[4] : 0;
    for (const auto& family : catalog->protocolFamilies) {
        (void)family.match.matches(device);
        const auto configuration = DeviceCatalog::configuration(family.driver, &family, nullptr);
        if (configuration.transactionID != catalogHexByte(family.transactionID)) std::abort();
    }
    for (const auto& quirk : catalog->quirks) {
        (void)quirk.match.matchesIdentity(device);
        const auto specificity = quirk.match.specificity();
        if (specificity < 0 || specificity > 52) std::abort();
        const auto configuration = quirk.configuration();
        if (quirk.dpiRange && !quirk.dpiOptions &&
            configuration.dpiOptions->size() > std::size_t(CatalogDPIRange::kMaxOptions)) {
            std::abort();
        }
        (void)catalog->supportLevel(&quirk, quirk.driver, "046D:C08B");
    }
    (void)catalog->protocolMatchingDictionaries();
    return 0;
}
