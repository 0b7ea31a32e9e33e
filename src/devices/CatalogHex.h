#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace clikora {

// The catalog writes numbers as hexadecimal text: every "0x" is dropped, then an optional sign
// and hexadecimal digits must remain, in the reader's range. Anything else reads as absent.
std::optional<std::int64_t> catalogHexInt64(const std::optional<std::string>& text);
// Transaction identifiers: 0 to 255.
std::optional<std::uint8_t> catalogHexByte(const std::optional<std::string>& text);
// Feature blacklists: each entry 0 to 65535; entries that do not read are skipped.
std::set<std::uint16_t> catalogFeatureSet(const std::optional<std::vector<std::string>>& texts);

}  // namespace clikora
