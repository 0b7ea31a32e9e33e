#include "devices/CatalogHex.h"

#include <limits>
#include <string_view>

namespace clikora {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads into [minimum, maximum]; the removal of "0x" is one pass from the left, so "00xx"
// leaves "0x" behind, which does not read.
std::optional<std::int64_t> readHex(std::string_view text, std::int64_t minimum,
                                    std::int64_t maximum) {
    std::string digits;
    digits.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
            ++i;
            continue;
        }
        digits += text[i];
    }
    std::string_view rest(digits);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    // The magnitude of the most negative 64-bit value, the largest any reader accepts.
    constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    std::uint64_t magnitude = 0;
    for (char c : rest) {
        const int digit = digitValue(c);
        if (digit < 0) return std::nullopt;
        if (magnitude > (kLimit - std::uint64_t(digit)) / 16) return std::nullopt;
        magnitude = magnitude * 16 + std::uint64_t(digit);
    }
    std::int64_t value;
    if (negative) {
        value = magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude == kLimit) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    if (value < minimum || value > maximum) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int64_t> catalogHexInt64(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return readHex(*text, std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::max());
}

std::optional<std::uint8_t> catalogHexByte(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto value = readHex(*text, 0, 0xFF);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::set<std::uint16_t> catalogFeatureSet(const std::optional<std::vector<std::string>>& texts) {
    std::set<std::uint16_t> set;
    if (!texts) return set;
    for (const auto& text : *texts) {
        if (auto value = readHex(text, 0, 0xFFFF)) set.insert(static_cast<std::uint16_t>(*value));
    }
    return set;
}

}  // namespace clikora
