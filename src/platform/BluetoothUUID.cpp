#include "platform/BluetoothUUID.h"

#include <cstdio>
#include <cstdlib>

namespace clikora::platform {

namespace {

constexpr std::string_view kBaseTail = "-0000-1000-8000-00805F9B34FB";

bool allHex(std::string_view text) {
    for (char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

}  // namespace

std::optional<BluetoothUUID> BluetoothUUID::parse(std::string_view text) {
    if ((text.size() == 4 || text.size() == 8) && allHex(text)) {
        std::string full(8 - text.size(), '0');
        full.append(text);
        full.append(kBaseTail);
        if (auto uuid = Uuid::parse(full)) return BluetoothUUID(*uuid);
        return std::nullopt;
    }
    if (auto uuid = Uuid::parse(text)) return BluetoothUUID(*uuid);
    return std::nullopt;
}

BluetoothUUID BluetoothUUID::of(std::string_view text) {
    if (auto uuid = parse(text)) return *uuid;
    std::fprintf(stderr, "BluetoothUUID::of: not an identifier: %.*s\n", int(text.size()),
                 text.data());
    std::abort();
}

std::string BluetoothUUID::uuidString() const {
    const std::string text = full_.uuidString();
    if (text.compare(0, 4, "0000") == 0 && std::string_view(text).substr(8) == kBaseTail) {
        return text.substr(4, 4);
    }
    return text;
}

}  // namespace clikora::platform
