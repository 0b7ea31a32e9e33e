#pragma once

#include <string>
#include <string_view>

namespace clikora {

// Text from outside (device and Bluetooth names, product, manufacturer and serial strings, an
// update feed's version) made safe to print on a console or show in the window: every C0 and C1
// control (escape sequences included), DEL, every bidirectional mark, embedding, override and
// isolate, and every byte that is not part of valid UTF-8 becomes U+FFFD. Everything else is
// kept as it is, so ordinary names read the same.
std::string displayText(std::string_view outside);

}  // namespace clikora
