#pragma once

#include <string>
#include <string_view>

namespace clikora {

// Removes white space and line breaks (ASCII and the Unicode space separators) from both ends
// of UTF-8 text.
std::string trimmed(std::string_view text);

}  // namespace clikora
