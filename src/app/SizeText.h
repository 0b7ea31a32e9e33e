#pragma once

#include <string>
#include <string_view>

#include "app/WindowSystem.h"

namespace clikora {

// A size as text, "{900, 760}", the way window sizes are stored.
std::string stringFromSize(WindowSize size);
// Reads the first two numbers of the text; zero where a number is missing. The stored text is
// outside input: only its first 256 characters are looked at.
WindowSize sizeFromString(std::string_view text);

}  // namespace clikora
