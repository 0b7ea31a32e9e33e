#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "support/Uuid.h"

namespace clikora::platform {

// A GATT service or characteristic identifier. Short 16-bit forms ("180F") stand for the
// Bluetooth base UUID with those bits filled in, so a short and a long spelling of one
// identifier compare equal.
class BluetoothUUID {
public:
    BluetoothUUID() = default;
    explicit BluetoothUUID(const Uuid& full) : full_(full) {}

    // "180F", "0000180F", or the 36-character form; hexadecimal digits in either case.
    static std::optional<BluetoothUUID> parse(std::string_view text);
    // Aborts on text that is not an identifier; for constants in the code.
    static BluetoothUUID of(std::string_view text);

    // Four upper-case digits for an identifier of the base range with a 16-bit value, the
    // 36-character upper-case form otherwise.
    std::string uuidString() const;
    const Uuid& full() const { return full_; }

    auto operator<=>(const BluetoothUUID&) const = default;

private:
    Uuid full_;
};

}  // namespace clikora::platform
