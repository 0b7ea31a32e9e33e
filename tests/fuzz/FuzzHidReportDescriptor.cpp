// Report descriptors come from devices: whatever they hold, parsing ends without reading past
// the buffer, and what it answers stays within its limits.
#include <cstdint>
#include <cstdlib>

#include "platform/HidDescriptorProperties.h"
#include "platform/HidReportDescriptor.h"

using namespace clikora::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto descriptor = parseHidReportDescriptor(data, size);
    if (!descriptor) return 0;
    if (descriptor->elements.size() > kHidMaxElements) std::abort();
    for (auto type : {HidReportType::input, HidReportType::output, HidReportType::feature}) {
        if (descriptor->maxReportSize(type) > kHidMaxReportBytes) std::abort();
    }
    // The properties every backend derives from it name only collections it declared.
    const auto facts = describeHidReportDescriptor(Bytes(data, data + size));
    if (!facts) std::abort();
    if (auto primary = hidPrimaryUsage(*descriptor)) {
        bool declared = false;
        for (const auto& collection : descriptor->applicationCollections) {
            declared = declared || collection == *primary;
        }
        if (!declared) std::abort();
    }
    const Bytes report(64, 0xA5);
    for (const auto& element : descriptor->elements) {
        if (element.bitSize == 0 || element.bitSize > kHidMaxReportFieldBits) std::abort();
        (void)hidFieldValue(report, element.bitOffset, element.bitSize,
                            element.element.logicalMinimum < 0);
    }
    return 0;
}
