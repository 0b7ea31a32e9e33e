#pragma once

#include <string>
#include <string_view>

namespace clikora {

// Removes white space and line breaks (ASCII and the Unicode space separators) from both ends
// of UTF-8 text.
std::string trimmed(std::string_view text);

// ASCII letters changed case; every other byte kept.
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);

}  // namespace clikora
