#pragma once

#include <filesystem>

#include "platform/Accessibility.h"

namespace clikora::platform::linux {

// On Linux the permission to watch and alter input is access to the devices: every input event
// device readable and the uinput device writable. There is no prompt: asking only checks again.
class InputDeviceAccessibility final : public Accessibility {
public:
    explicit InputDeviceAccessibility(std::filesystem::path inputFolder = "/dev/input",
                                      std::filesystem::path uinputDevice = "/dev/uinput");

    bool isProcessTrusted(bool prompt) override;

private:
    std::filesystem::path inputFolder_;
    std::filesystem::path uinputDevice_;
};

}  // namespace clikora::platform::linux
