#include "platform/UserDefaults.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "support/Numeric.h"

namespace clikora::platform {

namespace {

bool textBool(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t textInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate toward the sign so that the most negative value is reachable; saturate.
    std::int64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (negative) {
            if (value < (kMin + digit) / 10) return kMin;
            value = value * 10 - digit;
        } else {
            if (value > (kMax - digit) / 10) return kMax;
            value = value * 10 + digit;
        }
    }
    return value;
}

// The leading decimal number, independent of the process's locale (a comma-decimal locale must
// not turn "0.5" into 0).
double textDouble(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

}  // namespace

bool UserDefaults::lenientBool(const PropertyValue& value) {
    if (auto* b = value.asBool()) return *b;
    if (auto* i = value.asInteger()) return *i != 0;
    if (auto* d = value.asDouble()) return *d != 0;
    if (auto* s = value.asString()) return textBool(*s);
    return false;
}

std::int64_t UserDefaults::lenientInteger(const PropertyValue& value) {
    if (auto* i = value.asInteger()) return *i;
    if (auto* d = value.asDouble()) return saturatingInt64(*d);
    if (auto* b = value.asBool()) return *b ? 1 : 0;
    if (auto* s = value.asString()) return textInteger(*s);
    return 0;
}

double UserDefaults::lenientDouble(const PropertyValue& value) {
    if (auto n = value.numberValue()) return *n;
    if (auto* b = value.asBool()) return *b ? 1.0 : 0.0;
    if (auto* s = value.asString()) return textDouble(*s);
    return 0.0;
}

bool UserDefaults::boolValue(std::string_view key) const {
    auto value = object(key);
    return value && lenientBool(*value);
}

std::int64_t UserDefaults::integerValue(std::string_view key) const {
    auto value = object(key);
    return value ? lenientInteger(*value) : 0;
}

double UserDefaults::doubleValue(std::string_view key) const {
    auto value = object(key);
    return value ? lenientDouble(*value) : 0.0;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    if (auto* s = value->asString()) return *s;
    if (auto* i = value->asInteger()) return std::to_string(*i);
    if (auto* d = value->asDouble()) return formatDouble(*d);
    return std::nullopt;
}

std::optional<Bytes> UserDefaults::data(std::string_view key) const {
    auto value = object(key);
    if (value && value->isData()) return *value->asData();
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringList(std::string_view key) const {
    auto value = object(key);
    return value ? value->stringListValue() : std::nullopt;
}

std::optional<PropertyValue::Dictionary> UserDefaults::dictionary(std::string_view key) const {
    auto value = object(key);
    if (value && value->isDictionary()) return *value->asDictionary();
    return std::nullopt;
}

}  // namespace clikora::platform
