#include "app/SizeText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace clikora {

namespace {

std::string number(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

bool startsNumber(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

}  // namespace

std::string stringFromSize(WindowSize size) {
    return "{" + number(size.width) + ", " + number(size.height) + "}";
}

WindowSize sizeFromString(std::string_view text) {
    text = text.substr(0, 256);
    std::array<double, 2> values{0, 0};
    std::size_t found = 0;
    std::size_t at = 0;
    while (found < values.size() && at < text.size()) {
        if (!startsNumber(text[at])) {
            ++at;
            continue;
        }
        std::size_t start = at;
        if (text[start] == '+') ++start;
        double value = 0;
        const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
        if (result.ec == std::errc() && std::isfinite(value)) {
            values[found++] = value;
            at = std::size_t(result.ptr - text.data());
        } else {
            at = start + 1;
        }
    }
    if (found < values.size()) return {};
    return {values[0], values[1]};
}

}  // namespace clikora
