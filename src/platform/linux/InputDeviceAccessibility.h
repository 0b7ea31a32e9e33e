#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Console.h"
#include "platform/linux/EvdevKernel.h"

namespace clikora::platform::linux {

// On Linux the permission to watch and alter input is access to the devices: the uinput device
// writable and every mouse's event node readable. Keyboards are read only for the modifier
// keys; without them the modifier shortcuts see no modifiers, which is said but is no reason to
// refuse. There is no prompt: asking checks again and prints what is missing and how to grant
// it.
class InputDeviceAccessibility final : public Accessibility {
public:
    using NodeLister = std::function<std::vector<InputNodeInfo>()>;

    // `listNodes` defaults to udev's input event nodes; `console` may be null. `grantCommand` is
    // what the console line tells the user to run (ProgramFiles::grantAccessCommand); without
    // one it names the script in the source folder.
    explicit InputDeviceAccessibility(Console* console = nullptr,
                                      std::filesystem::path uinputDevice = "/dev/uinput",
                                      NodeLister listNodes = nullptr,
                                      std::optional<std::string> grantCommand = std::nullopt);

    bool isProcessTrusted(bool prompt) override;

    // What the last check found missing, as printed; empty when nothing was.
    const std::string& missing() const { return lastMessage_; }

private:
    Console* console_;
    std::filesystem::path uinputDevice_;
    NodeLister listNodes_;
    std::string howToGrant_;
    std::string lastMessage_;
};

}  // namespace clikora::platform::linux
