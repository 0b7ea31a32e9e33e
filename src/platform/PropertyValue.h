#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace clikora::platform {

using Bytes = std::vector<std::uint8_t>;

// One value of the user-defaults store: what the platform's property lists hold. Booleans,
// integers and doubles are distinct kinds; text and data are distinct too.
class PropertyValue {
public:
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, Array, Dictionary>;

    PropertyValue(bool v) : storage_(v) {}
    PropertyValue(int v) : storage_(std::int64_t{v}) {}
    PropertyValue(std::int64_t v) : storage_(v) {}
    PropertyValue(double v) : storage_(v) {}
    PropertyValue(const char* v) : storage_(std::string(v)) {}
    PropertyValue(std::string v) : storage_(std::move(v)) {}
    PropertyValue(Bytes v) : storage_(std::move(v)) {}
    PropertyValue(Array v) : storage_(std::move(v)) {}
    PropertyValue(Dictionary v) : storage_(std::move(v)) {}

    static PropertyValue stringList(const std::vector<std::string>& list);

    bool isBool() const { return std::holds_alternative<bool>(storage_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(storage_); }
    bool isDouble() const { return std::holds_alternative<double>(storage_); }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return std::holds_alternative<std::string>(storage_); }
    bool isData() const { return std::holds_alternative<Bytes>(storage_); }
    bool isArray() const { return std::holds_alternative<Array>(storage_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(storage_); }

    const bool* asBool() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asDouble() const { return std::get_if<double>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Bytes* asData() const { return std::get_if<Bytes>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }

    // A number of either kind as a double.
    std::optional<double> numberValue() const;
    // Every element is text: the list; otherwise none.
    std::optional<std::vector<std::string>> stringListValue() const;

    const Storage& storage() const { return storage_; }
    bool operator==(const PropertyValue& other) const = default;
    // Equal and indistinguishable: unlike ==, a not-a-number matches itself and -0.0 does not
    // match 0.0. A store keeps a value that is identical to the one it holds as no change.
    bool isIdenticalTo(const PropertyValue& other) const;

private:
    Storage storage_;
};

}  // namespace clikora::platform
