#include "support/JsonCoding.h"

#include <cmath>
#include <limits>

namespace clikora::json {

void requireObject(const Json& value) {
    if (!value.is_object()) throw DecodeError("expected an object");
}

const Json& member(const Json& object, std::string_view key) {
    requireObject(object);
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        throw DecodeError("missing member " + std::string(key));
    }
    return *it;
}

const Json* optionalMember(const Json& object, std::string_view key) {
    requireObject(object);
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool decodeBool(const Json& value) {
    if (!value.is_boolean()) throw DecodeError("expected a Boolean");
    return value.get<bool>();
}

double decodeDouble(const Json& value) {
    if (!value.is_number()) throw DecodeError("expected a number");
    return value.get<double>();
}

std::int64_t decodeInt64(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            throw DecodeError("integer out of range");
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // [-2^63, 2^63) and no fractional part.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
        throw DecodeError("number is not an integer in range");
    }
    throw DecodeError("expected an integer");
}

std::uint32_t decodeUInt32(const Json& value) {
    const std::int64_t v = decodeInt64(value);
    if (v < 0 || v > std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
        throw DecodeError("integer out of 32-bit unsigned range");
    }
    return static_cast<std::uint32_t>(v);
}

std::string decodeString(const Json& value) {
    if (!value.is_string()) throw DecodeError("expected a string");
    return value.get<std::string>();
}

Uuid decodeUuid(const Json& value) {
    auto uuid = Uuid::parse(decodeString(value));
    if (!uuid) throw DecodeError("not a UUID");
    return *uuid;
}

Date decodeDate(const Json& value) {
    return Date{decodeDouble(value)};
}

Json encodeDouble(double value) {
    if (!std::isfinite(value)) throw EncodeError("non-finite number");
    return value;
}

Json encodeDate(Date date) {
    return encodeDouble(date.timeIntervalSinceReferenceDate);
}

}  // namespace clikora::json

namespace clikora::json {

bool skipString(std::string_view text, std::size_t& i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            ++i;
            return true;
        }
    }
    return false;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// From `i` at the start of a value past its end, without building anything: strings are
// skipped whole and brackets counted, without recursion. Whether the value is well formed is
// for its parse to find.
bool skipValue(std::string_view text, std::size_t& i) {
    if (i >= text.size()) return false;
    if (text[i] == '"') return skipString(text, i);
    if (text[i] != '[' && text[i] != '{') {
        const std::size_t start = i;
        while (i < text.size() && text[i] != ',' && text[i] != ']' && text[i] != '}' &&
               !isBlank(text[i])) {
            ++i;
        }
        return i > start;
    }
    std::size_t depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            if (!skipString(text, i)) return false;
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
            ++i;
            return true;
        }
        ++i;
    }
    return false;
}

}  // namespace

bool forEachArrayElement(std::string_view text, const std::function<void(const Json&)>& take) {
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && isBlank(text[i])) ++i;
    };
    skipBlanks();
    if (i >= text.size() || text[i] != '[') return false;
    ++i;
    skipBlanks();
    if (i < text.size() && text[i] == ']') {
        ++i;
    } else {
        for (;;) {
            const std::size_t start = i;
            if (!skipValue(text, i)) return false;
            // One element at a time: a parse of the whole array would hold every element.
            const Json element = Json::parse(text.substr(start, i - start), nullptr, false);
            if (element.is_discarded()) return false;
            try {
                take(element);
            } catch (const std::exception&) {
                return false;
            }
            skipBlanks();
            if (i < text.size() && text[i] == ',') {
                ++i;
                skipBlanks();
                continue;
            }
            if (i < text.size() && text[i] == ']') {
                ++i;
                break;
            }
            return false;
        }
    }
    skipBlanks();
    return i == text.size();
}

}  // namespace clikora::json
