#include "support/Text.h"

namespace clikora {

namespace {

bool isSpaceCodePoint(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence starting with `lead`, or 0 for a continuation byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Decodes the code point at `pos` of length `length`. Anything that is not well-formed UTF-8
// (a missing continuation byte, an overlong form) gives a non-space value, so that invalid
// bytes are never taken for blanks.
char32_t decodeAt(std::string_view text, std::size_t pos, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
    }
    switch (length) {
        case 1:
            return byte(0);
        case 2: {
            const char32_t c = char32_t(byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
            return c >= 0x80 ? c : 0xFFFD;
        }
        case 3: {
            const char32_t c =
                char32_t(byte(0) & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
            return c >= 0x800 ? c : 0xFFFD;
        }
        default:
            return 0xFFFD;
    }
}

}  // namespace

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[begin]));
        if (length == 0 || begin + length > text.size()) break;
        if (!isSpaceCodePoint(decodeAt(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[start]));
        if (length != end - start) break;
        if (!isSpaceCodePoint(decodeAt(text, start, length))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return result;
}

std::string asciiUppercased(std::string_view text) {
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return result;
}

}  // namespace clikora
