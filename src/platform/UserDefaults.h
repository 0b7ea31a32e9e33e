#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyValue.h"

namespace clikora::platform {

// The application's user-defaults domain: typed values by key. Thread-safe.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<PropertyValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, PropertyValue value) = 0;
    virtual void remove(std::string_view key) = 0;

    // Makes a value that is costly to build and changes often (statistics updated per click):
    // `produce` builds it when it is needed, for a read of the key or when the domain is written
    // out, so a burst of changes is built once. The last producer set for a key replaces any
    // earlier one not yet run, and a set() or remove() of the key replaces it. It may run on any
    // thread after this returns, and more than once (on two threads at a time), so it owns what
    // it reads and changes nothing. When it answers none, the key keeps the value it had. This
    // implementation builds the value at once.
    using Producer = std::function<std::optional<PropertyValue>()>;
    virtual void setProduced(std::string_view key, Producer produce) {
        if (auto value = produce()) set(key, std::move(*value));
    }
    // Makes every change so far durable; false when it could not be written.
    virtual bool synchronize() { return true; }

    bool objectExists(std::string_view key) const { return object(key).has_value(); }

    // The platform's lenient readings. Boolean: a Boolean as it is, a number when non-zero,
    // a text that starts (after blanks, a sign and zeros) with Y, y, T, t or a digit 1-9;
    // anything else, and an absent key, is false.
    bool boolValue(std::string_view key) const;
    // Integer: a number (a double truncated and saturated), a Boolean as 0 or 1, the leading
    // integer of a text; otherwise 0.
    std::int64_t integerValue(std::string_view key) const;
    // Double: a number, a Boolean as 0 or 1, the leading number of a text; otherwise 0.
    double doubleValue(std::string_view key) const;
    // Text: a text, or a number written in decimal; otherwise none.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<Bytes> data(std::string_view key) const;
    // A list whose elements are all texts; otherwise none.
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;
    std::optional<PropertyValue::Dictionary> dictionary(std::string_view key) const;

    // The same readings applied to a value in hand.
    static bool lenientBool(const PropertyValue& value);
    static std::int64_t lenientInteger(const PropertyValue& value);
    static double lenientDouble(const PropertyValue& value);
};

}  // namespace clikora::platform
