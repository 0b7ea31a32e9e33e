#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/Date.h"
#include "support/RawEnum.h"
#include "support/Uuid.h"

// Strict JSON coding in the manner of the platform's default coders, whose output the stored
// settings must stay compatible with: a missing required member, null in a required member, a
// value of the wrong type or range, or an unknown raw text fails the whole value; absent
// optionals are left out and null reads as absent; dates are seconds since 2001; UUIDs are
// upper-case text. Types provide `nlohmann::json toJson() const` (throwing EncodeError) and
// `static T fromJson(const nlohmann::json&)` (throwing DecodeError); callers use `encode` and
// `decode` below, which answer optionals and let no exception out.
namespace clikora::json {

using Json = nlohmann::json;

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A required member: missing or null fails.
const Json& member(const Json& object, std::string_view key);
// An optional member: missing or null gives nullptr.
const Json* optionalMember(const Json& object, std::string_view key);
void requireObject(const Json& value);

bool decodeBool(const Json& value);
double decodeDouble(const Json& value);
// An integer; a float counts only when it is integral and in range.
std::int64_t decodeInt64(const Json& value);
std::uint32_t decodeUInt32(const Json& value);
std::string decodeString(const Json& value);
Uuid decodeUuid(const Json& value);
Date decodeDate(const Json& value);

// JSON has no form for NaN or infinity: encoding one fails the whole value.
Json encodeDouble(double value);
Json encodeDate(Date date);

// An optional member read with `decode`: missing or null gives none.
template <class F>
auto decodeOptional(const Json& object, std::string_view key, F decode)
    -> std::optional<decltype(decode(object))> {
    const Json* value = optionalMember(object, key);
    if (!value) return std::nullopt;
    return decode(*value);
}

// An array whose elements are read with `decode`.
template <class F>
auto decodeArrayWith(const Json& value, F decode) -> std::vector<decltype(decode(value))> {
    if (!value.is_array()) throw DecodeError("expected an array");
    std::vector<decltype(decode(value))> list;
    list.reserve(value.size());
    for (const auto& element : value) list.push_back(decode(element));
    return list;
}

template <class E>
E decodeEnum(const Json& value) {
    auto parsed = fromRaw<E>(decodeString(value));
    if (!parsed) throw DecodeError("unknown raw value");
    return *parsed;
}

// At most `maxCount` elements are read; the rest are passed over unread.
template <class T>
std::vector<T> decodeArray(const Json& value,
                           std::size_t maxCount = std::numeric_limits<std::size_t>::max()) {
    if (!value.is_array()) throw DecodeError("expected an array");
    std::vector<T> list;
    list.reserve(std::min(value.size(), maxCount));
    for (const auto& element : value) {
        if (list.size() == maxCount) break;
        list.push_back(T::fromJson(element));
    }
    return list;
}

// From `i` at the opening quote of a JSON string past its closing quote, without decoding it;
// false when the text ends first.
bool skipString(std::string_view text, std::size_t& i);

// Reads `text` as one JSON array and hands each element to `take` as soon as it is parsed, so
// that only one element is held as a tree at a time, never the whole array. False when the
// text is no array or does not parse, or when `take` throws.
bool forEachArrayElement(std::string_view text, const std::function<void(const Json&)>& take);

template <class T>
Json encodeArray(const std::vector<T>& list) {
    Json array = Json::array();
    for (const auto& element : list) array.push_back(element.toJson());
    return array;
}

// Compact UTF-8 text of a value; none when it cannot be encoded.
template <class T>
std::optional<std::string> encode(const T& value) {
    try {
        return value.toJson().dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class T>
std::optional<std::string> encodeList(const std::vector<T>& list) {
    try {
        return encodeArray(list).dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class T>
std::optional<T> decode(std::string_view text) {
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    try {
        return T::fromJson(parsed);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// At most `maxCount` elements are kept; the rest must still parse but are not decoded.
template <class T>
std::optional<std::vector<T>> decodeList(
    std::string_view text, std::size_t maxCount = std::numeric_limits<std::size_t>::max()) {
    std::vector<T> list;
    const bool read = forEachArrayElement(text, [&](const Json& element) {
        if (list.size() < maxCount) list.push_back(T::fromJson(element));
    });
    if (!read) return std::nullopt;
    return list;
}

}  // namespace clikora::json
