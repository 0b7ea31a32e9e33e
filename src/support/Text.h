#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clikora {

// Removes white space and line breaks (ASCII and the Unicode space separators) from both ends
// of UTF-8 text.
std::string trimmed(std::string_view text);

// Whether `part` occurs in `text`.
inline bool containsText(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// ASCII letters changed case; every other byte kept.
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);

// The length in bytes of the first `limit` user-perceived characters of UTF-8 `text` (all of it
// when it has no more). An approximation of Unicode's extended grapheme clusters that needs no
// tables beyond a few ranges: combining marks, joiners, variation selectors, emoji modifiers and
// tags, flag pairs, CR LF and Hangul syllables stay with the character they belong to; a
// malformed byte counts as one character.
std::size_t userPerceivedPrefixLength(std::string_view text, std::size_t limit);

}  // namespace clikora
