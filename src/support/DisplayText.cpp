#include "support/DisplayText.h"

#include <cstdint>

namespace clikora {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at the start of `text` and its length, or a
// length of 0 when the sequence is malformed (overlong, a surrogate, beyond U+10FFFF, cut short).
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

Decoded decode(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!isContinuation(byte)) return {};
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, length};
}

// Characters that move the cursor, start an escape sequence or reorder what follows them.
bool isUnsafe(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string displayText(std::string_view outside) {
    std::string result;
    result.reserve(outside.size());
    while (!outside.empty()) {
        const Decoded decoded = decode(outside);
        if (decoded.length == 0) {
            // One replacement per malformed byte: a resynchronising decoder never swallows the
            // valid characters after it.
            result += kReplacement;
            outside.remove_prefix(1);
            continue;
        }
        if (isUnsafe(decoded.codePoint)) {
            result += kReplacement;
        } else {
            result.append(outside.substr(0, decoded.length));
        }
        outside.remove_prefix(decoded.length);
    }
    return result;
}

}  // namespace clikora
