#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace clikora {

// A 128-bit universally unique identifier.
class Uuid {
public:
    Uuid() = default;  // all zero
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A random (version 4) identifier from the system's secure random source.
    static Uuid random();
    // The canonical 8-4-4-4-12 text form, hexadecimal digits in either case.
    static std::optional<Uuid> parse(std::string_view text);

    // Canonical text in upper case, the stored form.
    std::string uuidString() const;
    std::string lowercaseString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace clikora
