#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clikora::platform::linux {

// One input event as the kernel writes it, without its time stamp.
struct RawEvent {
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;
    bool operator==(const RawEvent&) const = default;
};

// What udev says about an input event node.
struct InputNodeInfo {
    std::string node;  // /dev/input/eventN
    std::string name;
    bool mouse = false;
    bool touchpad = false;
    bool tablet = false;
    bool keyboard = false;
    bool operator==(const InputNodeInfo&) const = default;
};

// The name of the program's own virtual device.
inline constexpr std::string_view kVirtualDeviceName = "Clikora virtual pointer";

// The mice the program reads: not touchpads or tablets, which udev may mark as mice too, and
// not its own virtual device.
inline bool isInterceptedMouse(const InputNodeInfo& info) {
    return info.mouse && !info.touchpad && !info.tablet && info.name != kVirtualDeviceName;
}

// The key and relative-axis codes a device reports.
struct DeviceCapabilities {
    std::vector<std::uint16_t> keys;
    std::vector<std::uint16_t> relativeAxes;
    // An absolute position (ABS_X or ABS_Y), as the pointers of virtual machines report it.
    bool absolutePosition = false;
    bool operator==(const DeviceCapabilities&) const = default;
};

// One bit per key code, as the key-state ioctl fills it.
using KeyStateBits = std::array<std::uint8_t, 0x300 / 8>;

enum class ReadStatus { event, empty, gone };

// An evdev mouse node, opened for reading without blocking.
class EvdevMouseNode {
public:
    virtual ~EvdevMouseNode() = default;
    // What the reader thread waits on.
    virtual int pollHandle() const = 0;
    virtual DeviceCapabilities capabilities() const = 0;
    virtual bool setGrabbed(bool grabbed) = 0;
    // The next event; after a dropped buffer, the events that bring the state up to date.
    virtual ReadStatus next(RawEvent& event) = 0;
    // The key's state as of the events read so far.
    virtual bool isKeyDown(std::uint16_t code) const = 0;
    // The kernel's key state now, including events not read yet.
    virtual bool readKeyState(KeyStateBits& bits) const = 0;
};

// A keyboard node, opened only to ask for its current key state: its events are never read.
class EvdevKeyboardNode {
public:
    virtual ~EvdevKeyboardNode() = default;
    virtual bool readKeyState(KeyStateBits& bits) const = 0;
};

// The virtual device events go out through.
class UinputDevice {
public:
    virtual ~UinputDevice() = default;
    virtual bool write(std::span<const RawEvent> events) = 0;
};

struct InputNodeChange {
    bool added = false;
    InputNodeInfo info;
};

// The kernel and udev, as the evdev backend uses them.
class EvdevKernel {
public:
    virtual ~EvdevKernel() = default;
    // The input event nodes present now.
    virtual std::vector<InputNodeInfo> enumerate() = 0;
    virtual std::unique_ptr<EvdevMouseNode> openMouse(const std::string& node) = 0;
    virtual std::unique_ptr<EvdevKeyboardNode> openKeyboard(const std::string& node) = 0;
    virtual std::unique_ptr<UinputDevice> createUinput(const std::string& name,
                                                       const DeviceCapabilities& capabilities) = 0;
    // Starts following nodes coming and going; false when that is not possible.
    virtual bool startMonitor() = 0;
    virtual std::optional<InputNodeChange> nextChange() = 0;
    // Blocks until one of `handles` or the monitor has something to read, or wake() is called.
    virtual void wait(std::span<const int> handles) = 0;
    // Any thread: ends the current or the next wait().
    virtual void wake() = 0;
};

// The real kernel: libevdev, uinput, libudev and poll.
std::unique_ptr<EvdevKernel> makeSystemEvdevKernel();

}  // namespace clikora::platform::linux
