#include "support/Numeric.h"

#include <charconv>

namespace clikora {

std::string formatDouble(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace clikora
