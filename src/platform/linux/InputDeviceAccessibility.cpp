#include "platform/linux/InputDeviceAccessibility.h"

#include <unistd.h>

#include "support/DisplayText.h"

namespace clikora::platform::linux {

namespace fs = std::filesystem;

namespace {

std::string howToGrant(const std::optional<std::string>& command) {
    return "Grant it with: " +
           (command ? *command : "sudo scripts/install-udev-rules.sh from the source folder") +
           ", then unplug and replug the mouse (or log out and in again).";
}

constexpr const char* kHowToGrantKeyboards =
    "To let them work, allow reading keyboards, e.g. sudo usermod -aG input $USER, then log out "
    "and in again.";

}  // namespace

InputDeviceAccessibility::InputDeviceAccessibility(Console* console, fs::path uinputDevice,
                                                   NodeLister listNodes,
                                                   std::optional<std::string> grantCommand)
    : console_(console),
      uinputDevice_(std::move(uinputDevice)),
      listNodes_(std::move(listNodes)),
      howToGrant_(howToGrant(grantCommand)) {
    if (!listNodes_) {
        listNodes_ = [] { return makeSystemEvdevKernel()->enumerate(); };
    }
}

bool InputDeviceAccessibility::isProcessTrusted(bool prompt) {
    std::string missing;
    const auto add = [&](const std::string& what) {
        missing += missing.empty() ? what : "; " + what;
    };
    if (::access(uinputDevice_.c_str(), W_OK) != 0) {
        add(uinputDevice_.string() + " is not writable");
    }
    bool anyKeyboard = false;
    bool readableKeyboard = false;
    for (const InputNodeInfo& node : listNodes_()) {
        const bool readable = ::access(node.node.c_str(), R_OK) == 0;
        if (isInterceptedMouse(node) && !readable) {
            add(displayText(node.node) + " (mouse \"" + displayText(node.name) +
                "\") is not readable");
        } else if (node.keyboard && !node.own) {
            anyKeyboard = true;
            readableKeyboard = readableKeyboard || readable;
        }
    }
    const bool trusted = missing.empty();
    std::string message;
    if (!trusted) {
        message = "Input device access missing: " + missing + ". " + howToGrant_;
    } else if (anyKeyboard && !readableKeyboard) {
        message = std::string(
                      "No keyboard is readable, so the zoom and horizontal scrolling "
                      "shortcuts see no modifier keys. ") +
                  kHowToGrantKeyboards;
    }
    // Asking is where another platform would show its permission prompt; here the console line
    // says what the prompt would.
    if (prompt && console_ && !message.empty()) console_->print(message);
    lastMessage_ = std::move(message);
    return trusted;
}

}  // namespace clikora::platform::linux
