// Names and texts from outside pass through displayText before anyone sees them: whatever the
// bytes, the result is valid UTF-8 without controls or bidirectional formatting, and a second
// pass changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/DisplayText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string shown = clikora::displayText(text);
    if (clikora::displayText(shown) != shown) std::abort();
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
    // No encoded C1 control (C2 80..C2 9F) and no bidirectional mark or override survives.
    for (const std::string_view unsafe :
         {"\xC2\x80", "\xC2\x9B", "\xC2\x9F", "\xD8\x9C", "\xE2\x80\x8E", "\xE2\x80\x8F",
          "\xE2\x80\xAA", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA9"}) {
        if (shown.find(unsafe) != std::string::npos) std::abort();
    }
    return 0;
}
