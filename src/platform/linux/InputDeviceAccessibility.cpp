#include "platform/linux/InputDeviceAccessibility.h"

#include <unistd.h>

namespace clikora::platform::linux {

namespace fs = std::filesystem;

InputDeviceAccessibility::InputDeviceAccessibility(fs::path inputFolder, fs::path uinputDevice)
    : inputFolder_(std::move(inputFolder)), uinputDevice_(std::move(uinputDevice)) {}

bool InputDeviceAccessibility::isProcessTrusted(bool /*prompt*/) {
    if (::access(uinputDevice_.c_str(), W_OK) != 0) return false;
    std::error_code error;
    bool anyDevice = false;
    for (const auto& entry : fs::directory_iterator(inputFolder_, error)) {
        if (entry.path().filename().string().rfind("event", 0) != 0) continue;
        anyDevice = true;
        if (::access(entry.path().c_str(), R_OK) != 0) return false;
    }
    return anyDevice && !error;
}

}  // namespace clikora::platform::linux
