// Report descriptors come from devices: whatever they hold, parsing ends without reading past
// the buffer, and what it answers stays within its limits.
#include <cstdint>
#include <cstdlib>

#include "platform/HidReportDescriptor.h"

using namespace clikora::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto descriptor = parseHidReportDescriptor(data, size);
    if (!descriptor) return 0;
    if (descriptor->elements.size() > kHidMaxElements) std::abort();
    for (auto type : {HidReportType::input, HidReportType::output, HidReportType::feature}) {
        if (descriptor->maxReportSize(type) > kHidMaxReportBytes) std::abort();
    }
    const Bytes report(64, 0xA5);
    for (const auto& element : descriptor->elements) {
        if (element.bitSize == 0 || element.bitSize > kHidMaxReportFieldBits) std::abort();
        (void)hidFieldValue(report, element.bitOffset, element.bitSize,
                            element.element.logicalMinimum < 0);
    }
    return 0;
}
