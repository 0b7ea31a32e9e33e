#pragma once

#include <linux/input-event-codes.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
    bool touchscreen = false;
    bool joystick = false;
    bool switches = false;
    bool pointingStick = false;
    bool keyboard = false;
    // LIBINPUT_IGNORE_DEVICE: the desktop is told to leave it alone.
    bool ignored = false;
    // One of the program's own virtual devices (told by its phys).
    bool own = false;
    bool operator==(const InputNodeInfo&) const = default;
};

// The phys of the program's virtual devices begins with this; the udev rule for the copies of
// mice matches on it.
inline constexpr std::string_view kOwnPhysPrefix = "clikora/";

// The mice the program grabs: what udev calls a mouse and nothing else besides (a touchpad,
// tablet, touchscreen, joystick, switch or keyboard tagged as a mouse too is not one), not a
// pointing stick (the desktop accelerates and scrolls those its own way), not a device the desktop
// is told to ignore, and not one of the program's own devices.
inline bool isInterceptedMouse(const InputNodeInfo& info) {
    return info.mouse && !info.touchpad && !info.tablet && !info.touchscreen && !info.joystick &&
           !info.switches && !info.keyboard && !info.pointingStick && !info.ignored && !info.own;
}

struct AbsoluteAxis {
    std::uint16_t code = 0;
    std::int32_t value = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t fuzz = 0;
    std::int32_t flat = 0;
    std::int32_t resolution = 0;
    bool operator==(const AbsoluteAxis&) const = default;
};

// What an event node is, as the kernel describes it: its identity and every code it reports,
// each list in code order. A copy made from it is, to udev and the desktop, the same device.
struct DeviceCapabilities {
    DeviceCapabilities() = default;
    // A mouse of these buttons and axes and nothing else.
    DeviceCapabilities(std::vector<std::uint16_t> keyCodes, std::vector<std::uint16_t> relative)
        : keys(std::move(keyCodes)), relativeAxes(std::move(relative)) {}

    std::vector<std::uint16_t> keys;
    std::vector<std::uint16_t> relativeAxes;
    std::vector<AbsoluteAxis> absoluteAxes;
    std::vector<std::uint16_t> miscellaneous;
    // INPUT_PROP_* bits.
    std::vector<std::uint16_t> properties;
    std::string name;
    std::string phys;
    std::uint16_t bus = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t version = 0;
    bool operator==(const DeviceCapabilities&) const = default;

    // An absolute position (ABS_X or ABS_Y), as the pointers of virtual machines report it.
    bool absolutePosition() const {
        for (const AbsoluteAxis& axis : absoluteAxes) {
            if (axis.code == ABS_X || axis.code == ABS_Y) return true;
        }
        return false;
    }
    bool hasProperty(std::uint16_t property) const {
        for (std::uint16_t p : properties) {
            if (p == property) return true;
        }
        return false;
    }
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

// A virtual device events go out through.
class UinputDevice {
public:
    virtual ~UinputDevice() = default;
    // One write() of whole frames.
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
    // A virtual device with exactly this identity and these codes.
    virtual std::unique_ptr<UinputDevice> createUinput(const DeviceCapabilities& description) = 0;
    // The key codes the desktop's input quirks disable on a mouse: the desktop never sees them.
    virtual std::vector<std::uint16_t> disabledKeys(const DeviceCapabilities& mouse) = 0;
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
