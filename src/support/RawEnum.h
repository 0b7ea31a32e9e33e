#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace clikora {

// Enumerations with text raw values declare, next to themselves, a function
//     constexpr auto rawTable(E) { return RawTable<E, N>{{ {E::a, "a"}, ... }}; }
// in the order of their cases; these helpers then give raw values, parsing and all cases.
template <class E, std::size_t N>
using RawTable = std::array<std::pair<E, std::string_view>, N>;

template <class E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, text] : rawTable(E{})) {
        if (c == value) return text;
    }
    return {};
}

// Exact comparison, case included; any other text gives none.
template <class E>
constexpr std::optional<E> fromRaw(std::string_view text) {
    for (const auto& [c, raw] : rawTable(E{})) {
        if (raw == text) return c;
    }
    return std::nullopt;
}

template <class E>
constexpr auto allCases() {
    constexpr auto table = rawTable(E{});
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i) cases[i] = table[i].first;
    return cases;
}

}  // namespace clikora
